#pragma once
// Reads the text of a registry file: key lines "[ROOT\key\sub]" ("[-ROOT\key]" to remove a key)
// and value lines "@=data" (the default value) or "\"name\"=data" below them; blank lines and
// lines starting with ";" are passed over. Two dialects share it:
// - Store: the registry store's own file, read as it writes it: lines as they are, "=" right
//   after the name, and "\n" and "\r" in quoted texts standing for line breaks.
// - RegEdit: the .reg files of the registry editor: a first line "REGEDIT4" or "Windows Registry
//   Editor Version 5.00", lines trimmed, blanks around "=", a line ending in "\" going on in the
//   next one, and "\" in quoted texts taking the next character as it is.
// What the roots and data mean is the caller's: the reader hands on the texts.

#include <QString>
#include <functional>
#include <optional>

enum class RegistryDialect { Store, RegEdit };

struct RegistryTextHandler
{
    // A key line: the root as written, the key below it (empty for the root itself) and whether
    // it removes the key. Answers whether the value lines that follow belong to it.
    std::function<bool(const QString &root, const QString &key, bool remove)> key;
    // A value line below a key whose handler answered true: the name ("" for the default value)
    // and the data as written after "=" (e.g. "\"text\"", "dword:0000001f", "-").
    std::function<void(const QString &name, const QString &data)> value;
};

// Reads text line by line into handler. False only when a RegEdit file lacks its first line.
bool readRegistryText(const QString &text, RegistryDialect dialect,
                      const RegistryTextHandler &handler);

// The quoted text starting at line[pos] == '"', with the dialect's escapes; pos ends after the
// closing quote. Nullopt when there is no quote at pos or the text is not closed.
std::optional<QString> readRegistryQuoted(const QString &line, int &pos, RegistryDialect dialect);
