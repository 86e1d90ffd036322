#include "platform/MimeShellInfo.h"

QMimeType MimeShellInfo::mimeTypeOf(const QString &ext)
{
    const auto found = m_types.constFind(ext);
    if (found != m_types.cend())
        return *found;
    // Looked up by name only: the entry is inside an archive, there is no file to read.
    // ext is ".txt", or the whole name for names without an extension ("Makefile").
    const QString name = ext.startsWith(QLatin1Char('.')) ? QStringLiteral("x") + ext : ext;
    const QMimeType type = m_database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    m_types.insert(ext, type);
    return type;
}

QString MimeShellInfo::typeName(const QString &ext)
{
    const QMimeType type = mimeTypeOf(ext);
    // Names the database does not know end up as its catch-all "unknown" type; the generic
    // "EXT file" says more than that.
    if (!type.isValid() || type.isDefault())
        return GenericShellInfo().typeName(ext);
    return type.comment().left(80);
}

QString MimeShellInfo::iconName(const QString &ext)
{
    const QMimeType type = mimeTypeOf(ext);
    if (!type.isValid() || type.isDefault())
        return GenericShellInfo().iconName(ext);
    return type.iconName();
}
