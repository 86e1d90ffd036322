/* A plug-in for the loader tests: ShowForm records its arguments in the file named by
   KESTRA_PLUGIN_LOG; GetInfo answers a fixed text per kind. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void ShowForm(const unsigned char *archiveName, int x, int y)
{
    const char *log = getenv("KESTRA_PLUGIN_LOG");
    FILE *file = log ? fopen(log, "w") : NULL;
    if (!file)
        return;
    fprintf(file, "%d|%.*s|%d|%d", archiveName[0], archiveName[0], (const char *)archiveName + 1, x,
            y);
    fclose(file);
}

const unsigned char *GetInfo(int kind, unsigned char *buffer)
{
    static const char *const texts[] = {"?", "Test Author", "1.0", "english", "Counts nothing"};
    const char *text = texts[kind >= 1 && kind <= 4 ? kind : 0];
    buffer[0] = (unsigned char)strlen(text);
    memcpy(buffer + 1, text, strlen(text));
    return buffer;
}
