/*
 * Reads the archive formats handled by the external lsar and unar programs. list runs lsar for
 * JSON and turns each item of its lsarContents array into an Entry. extract has unar unpack the
 * whole archive into a StagingFolder made for folder, and moveStaged then picks the wanted files
 * out of it. resultOf maps each run to an archiver code from whether it started or crashed, its
 * exit status and words found in its output.
 */
#include "modules/xacrett/UnarArchive.h"

#include "modules/tools/StagedExtraction.h"
#include "modules/tools/ToolProcess.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>

namespace fs = std::filesystem;

namespace UnarArchive {
namespace {

int resultOf(const ModuleTools::ToolResult &run)
{
    if (!run.started)
        return ARCHIVER_NOT_SUPPORT;
    if (run.crashed)
        return ARCHIVER_CANNOT_READ;
    if (run.exitCode == 0)
        return ARCHIVER_OK;
    const QByteArray &text = run.output;
    // The words are tested in this order, so output that mentions both "CRC" and "password" counts
    // as a CRC error.
    if (text.contains("checksum") || text.contains("CRC"))
        return ARCHIVER_FILE_CRC;
    if (text.contains("password") || text.contains("encrypted"))
        return ARCHIVER_PASSWORD;
    if (text.contains("Couldn't recognize") || text.contains("not recognize") ||
        text.contains("Couldn't open"))
        return ARCHIVER_NOT_ARCHIVE;
    // Any other non-zero exit with unrecognised output.
    return ARCHIVER_CANNOT_READ;
}

QString toolOrMessage(const char *name, std::string &output)
{
    const QString program = ModuleTools::findTool(QString::fromLatin1(name));
    if (program.isEmpty())
        output +=
            std::string(name) + " is not installed (package unar): this kind cannot be read\n";
    return program;
}

// The CRC among the format's own keys ("ARJCRC32", "ZooCRC16", ...).
uint32_t crcOf(const QJsonObject &object)
{
    // The first key containing "CRC" in the object's key order whose value is a number wins; 0
    // when there is none.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key().contains(QLatin1String("CRC")) && it.value().isDouble())
            return uint32_t(qint64(it.value().toDouble()));
    return 0;
}

// lsar writes its flags as 0 and 1.
bool flag(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : value.toDouble() != 0;
}

void dosTimeOf(const QJsonObject &object, uint16_t &date, uint16_t &time)
{
    const QString text = object.value(QStringLiteral("XADLastModificationDate")).toString();
    // The form with a time-zone suffix is tried first; otherwise only the first 19 characters,
    // "yyyy-MM-dd HH:mm:ss", are parsed without a zone.
    const QDateTime when =
        QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss t")).isValid()
            ? QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss t"))
            : QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Date and time stay 0 when no form parses.
    date = time = 0;
    if (when.isValid())
        ModuleSupport::toDosTime(time_t(when.toSecsSinceEpoch()), date, time);
}

} // namespace

int list(const std::string &archive, std::vector<Entry> &entries, std::string &output)
{
    if (!fs::exists(archive))
        return ARCHIVER_ARC_NOT_FOUND;
    const QString program = toolOrMessage("lsar", output);
    if (program.isEmpty())
        return ARCHIVER_NOT_SUPPORT;
    // "--" keeps an archive name that starts with '-' from being read as an option.
    const ModuleTools::ToolResult run = ModuleTools::runTool(
        program, {QStringLiteral("-j"), QStringLiteral("--"), QString::fromStdString(archive)});
    // lsar prints the JSON also for a file it cannot read; its status says whether it could.
    const int result = resultOf(run);
    if (result != ARCHIVER_OK) {
        output += run.output.toStdString();
        // Listing reports both an unreadable file and a crash as ARCHIVER_NOT_ARCHIVE; other codes
        // pass through.
        return result == ARCHIVER_CANNOT_READ ? ARCHIVER_NOT_ARCHIVE : result;
    }
    // Text before the first '{' is skipped; with no brace, indexOf gives -1 and qMax parses from
    // the start.
    const int start = run.output.indexOf('{');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(run.output.mid(qMax(start, 0)), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return ARCHIVER_NOT_ARCHIVE;
    const QJsonArray contents = document.object().value(QStringLiteral("lsarContents")).toArray();
    for (const QJsonValue &value : contents) {
        const QJsonObject object = value.toObject();
        Entry entry;
        entry.name = object.value(QStringLiteral("XADFileName")).toString().toStdString();
        const bool fork = flag(object, "XADIsResourceFork");
        // Resource forks get ".rsrc" to match the names that extract's "-k visible" produces.
        if (fork)
            entry.name += ".rsrc";
        entry.folder = flag(object, "XADIsDirectory");
        // Sizes arrive as JSON numbers; a missing key reads as 0.
        entry.size = uint64_t(object.value(QStringLiteral("XADFileSize")).toDouble());
        entry.packedSize = uint64_t(object.value(QStringLiteral("XADCompressedSize")).toDouble());
        entry.crc = crcOf(object);
        dosTimeOf(object, entry.dosDate, entry.dosTime);
        entries.push_back(std::move(entry));
    }
    return ARCHIVER_OK;
}

int extract(const std::string &archive, const std::string &folder,
            const std::vector<std::string> &wanted, bool flatten, std::string &output,
            const ModuleSupport::ProgressOwner *progress)
{
    if (!fs::exists(archive))
        return ARCHIVER_ARC_NOT_FOUND;
    const QString program = toolOrMessage("unar", output);
    if (program.isEmpty())
        return ARCHIVER_NOT_SUPPORT;
    ModuleTools::StagingFolder staging(folder);
    // A staging folder that cannot be made is reported as ARCHIVER_CANNOT_WRITE before unar runs.
    if (!staging.isValid())
        return ARCHIVER_CANNOT_WRITE;
    // -D: no containing folder; -f: the scratch folder is empty anyway; -k visible: resource
    // forks as "name.rsrc", as they are listed.
    QStringList arguments{QStringLiteral("-q"),
                          QStringLiteral("-D"),
                          QStringLiteral("-f"),
                          QStringLiteral("-k"),
                          QStringLiteral("visible"),
                          QStringLiteral("-o"),
                          QString::fromStdString(staging.path())};
    arguments << QStringLiteral("--") << QString::fromStdString(fs::absolute(archive).string());
    const ModuleTools::ToolResult run = ModuleTools::runTool(program, arguments);
    const int result = resultOf(run);
    if (result != ARCHIVER_OK) {
        // On failure the tool's output is passed on and nothing is moved into folder.
        output += run.output.toStdString();
        return result;
    }
    // The choice by wanted and flatten happens only here, after unar has unpacked the whole
    // archive.
    return ModuleTools::moveStaged(staging.path(), folder, wanted, flatten, output, progress);
}

} // namespace UnarArchive
