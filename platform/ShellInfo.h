#pragma once
// The desktop's name and icon for a kind of file, looked up by extension. The GUI installs an
// answer from the MIME database and the icon theme; the engine's default is generic.

#include <QString>

class ShellInfo
{
public:
    virtual ~ShellInfo() = default;
    // Type name for files with extension ext (".txt"; empty for none), at most 80 characters.
    virtual QString typeName(const QString &ext) = 0;
    // Freedesktop icon name for files with extension ext.
    virtual QString iconName(const QString &ext) = 0;

    static ShellInfo &current();
    static void set(ShellInfo *info); // not owned; null restores the default
};

// "TXT file" for ".txt", "File" without extension; the generic document icon.
class GenericShellInfo : public ShellInfo
{
public:
    QString typeName(const QString &ext) override;
    QString iconName(const QString &ext) override;
};
