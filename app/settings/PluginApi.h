#pragma once
// The two C entry points a Kestra plug-in library exports. Texts are length-prefixed: one length
// byte, then up to 255 bytes of UTF-8, in a 256-byte buffer.

#ifdef __cplusplus
extern "C" {
#endif

// Shows the plug-in's window. archiveName: the open archive's full path (length 0 when none is
// open); x, y: the screen centre of the main window.
typedef void (*KestraShowForm)(const unsigned char *archiveName, int x, int y);

// Fills buffer with the text of kind (1 author, 2 version, 3 language, 4 description) and
// answers buffer.
typedef const unsigned char *(*KestraGetInfo)(int kind, unsigned char *buffer);

#ifdef __cplusplus
}
#endif
