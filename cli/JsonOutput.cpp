/*
 * Turns listed entries into JSON for the --json listing: one object per entry, gathered into an
 * indented array. entriesToJson takes the first count entries, never more than the array holds.
 */
#include "cli/JsonOutput.h"

#include "engine/Utilities.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace Cli {

namespace {

QJsonValue timeToJson(TDateTime time)
{
    // Zero is the "no time" value, and an unconvertible time is also written as null, not as an
    // invalid string.
    if (time == 0)
        return QJsonValue(QJsonValue::Null);
    const QDateTime local = DateTimeToQt(time);
    if (!local.isValid())
        return QJsonValue(QJsonValue::Null);
    // Written with the local offset so that a reader elsewhere knows which moment is meant.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

QJsonObject entryToJson(const ContentType &entry)
{
    QJsonObject object;
    object.insert(QStringLiteral("path"), entry.Path + entry.FileName);
    object.insert(QStringLiteral("folder"), entry.Path.text());
    object.insert(QStringLiteral("name"), entry.FileName);
    // Sizes are stored as JSON numbers, which Qt holds as doubles, so values past 2^53 round.
    object.insert(QStringLiteral("size"), double(entry.Size));
    object.insert(QStringLiteral("packed"), double(entry.PackedSize));
    object.insert(QStringLiteral("ratio"), int(entry.Ratio));
    object.insert(QStringLiteral("crc"), entry.CRC.toString());
    object.insert(QStringLiteral("time"), timeToJson(entry.Time));
    object.insert(QStringLiteral("encrypted"), entry.Encrypted);
    return object;
}

QByteArray entriesToJson(const ContentArray &entries, int count)
{
    QJsonArray array;
    for (int i = 0; i < count && i < entries.size(); ++i)
        array.append(entryToJson(entries.at(i)));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace Cli
