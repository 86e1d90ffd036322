/*
 * Points TZ at /etc/localtime once, unless TZ is already set or that file is missing.
 */
#include "platform/TimeZone.h"

#include <QFileInfo>
#include <QtGlobal>

namespace TimeZone {

void cacheLocalZone()
{
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
}

} // namespace TimeZone
