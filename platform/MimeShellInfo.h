#pragma once
// ShellInfo answered from the shared MIME database: the desktop's own type names ("Plain text
// document") and its icon names. Answers are cached per extension, since an archive of a million
// entries asks for each one.

#include "platform/ShellInfo.h"

#include <QHash>
#include <QMimeDatabase>

class MimeShellInfo : public ShellInfo
{
public:
    QString typeName(const QString &ext) override;
    QString iconName(const QString &ext) override;

private:
    QMimeType mimeTypeOf(const QString &ext);

    QMimeDatabase m_database;
    QHash<QString, QMimeType> m_types;
};
