/*
 * Keeps one process-wide ShellInfo: set installs an override, and current falls back to a built-in
 * GenericShellInfo while none is set.
 */
#include "platform/ShellInfo.h"

namespace {
ShellInfo *g_current = nullptr;
}

ShellInfo &ShellInfo::current()
{
    static GenericShellInfo generic;
    return g_current ? *g_current : generic;
}

void ShellInfo::set(ShellInfo *info)
{
    g_current = info;
}

QString GenericShellInfo::typeName(const QString &ext)
{
    QString bare = ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
    // An empty extension or a lone "." gives "File".
    if (bare.isEmpty())
        return QStringLiteral("File");
    // For example, ".zip" gives "ZIP file", cut to 80 characters.
    return (bare.toUpper() + QStringLiteral(" file")).left(80);
}

QString GenericShellInfo::iconName(const QString &)
{
    return QStringLiteral("text-x-generic");
}
