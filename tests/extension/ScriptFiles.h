#pragma once
// Writing the small programs and scripts the extension tests run.

#include "tests/support/TestSupport.h"

#include <QFile>

namespace ScriptFiles {

// Writes text to path and makes it executable (or not).
inline QString writeProgram(const QString &path, const QByteArray &text, bool executable = true)
{
    TestSupport::writeFile(path, text);
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    QFile::setPermissions(path, permissions);
    return path;
}

} // namespace ScriptFiles
