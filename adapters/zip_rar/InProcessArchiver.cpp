/*
 * Carries the shared part of the in-process archive adapters: it loads the engine module once,
 * makes engines by format, turns engine items into listed entries and answers the engine's event
 * calls. Progress, stop, overwrite and password questions are relayed through the TCakArchiver
 * helpers, and failures become messages made of the item name and a word from a translation table.
 * startOperation resets the per-item progress and the one-time stop report; without it, a stop
 * reported in one operation is not reported again in the next.
 */
#include "adapters/zip_rar/InProcessArchiver.h"

#include "engine/KindExtensions.h"
#include "engine/Utilities.h"
#include "platform/loader/ModuleLoader.h"

#include <QFileInfo>

using namespace InProcess;

// Looks the code up with translateResult, passing the first row ("FAILED") as the default, and
// puts the item in front: "a.txt Read Error".
MessageReport InProcessArchiver::failureMessage(const QString &item, FailureCode code)
{
    constexpr int Result = MessageTranslation::ResultCode;
    static constexpr MessageTranslation rows[] = {
        {FailGeneral, MsgOther, Result, MtError, "FAILED"},
        {FailReadOnly, MsgReadOnly, Result, MtError, "Read Only"},
        {FailReadError, MsgReadError, Result, MtError, "Read Error"},
        {FailCannotCreate, MsgCannotCreate, Result, MtError, "Cannot Create"},
        {FailDamaged, MsgReadError, Result, MtError, "Read Error"},
        {FailUnknown, MsgOther, Result, MtError, "Unknown error"},
    };
    MessageReport report = translateResult(rows, code, rows[0]);
    report.text = item + QLatin1Char(' ') + report.text;
    return report;
}

void InProcessArchiver::startOperation()
{
    m_currentItem.clear();
    m_itemDone = 0;
    m_stopReported = false;
}

SupportType InProcessArchiver::kindOf(const QString &archive)
{
    // A name with no extension counts as Zip; otherwise the upper-cased extension is looked up in
    // the space-separated registry lists of Tar and then Tgz, and anything unmatched is Zip.
    const QString extension = ExtractFileExt(archive).toUpper();
    if (extension.isEmpty())
        return _Zip;
    for (SupportType kind : {_Tar, _Tgz}) {
        if (KindExtensions::registry(kind).split(QLatin1Char(' ')).contains(extension))
            return kind;
    }
    return _Zip;
}

Format InProcessArchiver::formatOf(const QString &archive)
{
    // Tgz is served by the Tar format as well.
    return kindOf(archive) == _Zip ? Format::Zip : Format::Tar;
}

std::unique_ptr<Engine> InProcessArchiver::engineFor(Format format) const
{
    // Loaded once and kept: the engines it makes live in it.
    static ModuleLoader module;
    // A failed load is tried again on the next call, since isLoaded stays false.
    if (!module.isLoaded())
        module.load(ProgramFolder() + QStringLiteral("inprocess.so"));
    // A missing factory and a null engine both lead to the dll-not-found report and a null result.
    const auto factory = module.bind<Factory>(FactoryName);
    std::unique_ptr<Engine> engine(factory ? factory(InterfaceVersion, int(format), archiveName())
                                           : nullptr);
    if (!engine)
        reportMessage(-1, MsgDllNotFound, MtError,
                      messageText(MsgDllNotFound) + QStringLiteral(": inprocess.so"));
    return engine;
}

void InProcessArchiver::listItems(Engine &engine, bool withExtra)
{
    QList<Item> items;
    QString comment;
    engine.list(items, comment, *this);
    // Room is reserved for every item, nameless ones included, though those are skipped.
    reserveEntries(items.size());
    for (const Item &item : std::as_const(items)) {
        if (item.name.isEmpty())
            continue;
        ListedEntry entry;
        entry.Folder = ExtractFilePath(item.name);
        entry.Name = ExtractFileName(item.name);
        entry.Size = quint64(item.size);
        entry.PackedSize = item.packedSize;
        entry.Encrypted = item.encrypted;
        // 0 when the item has no time, or one that is not a date.
        entry.Time = DosDateToDateTime(item.dosDate, item.dosTime);
        // Eight upper-case hex digits: 0x1a2b gives "00001A2B".
        entry.CRC = QStringLiteral("%1").arg(item.crc, 8, 16, QLatin1Char('0')).toUpper();
        if (withExtra)
            entry.Extra = item.name;
        addListedEntry(entry);
    }
}

QString InProcessArchiver::kindDescription() const
{
    switch (kindOf(archiveName())) {
    case _Tar:
        return QStringLiteral("Tar Archive");
    case _Tgz:
        return QStringLiteral("Tgz Archive");
    default:
        return QStringLiteral("Zip Archive");
    }
}

QList<AddItem> InProcessArchiver::filesToAdd(
    const std::function<QString(const QString &, const QString &)> &storedName,
    const std::function<bool(const QString &)> &leaveOut) const
{
    const AddOptionsType &options = addOptions();
    // The archive never takes itself in.
    const QString self = QFileInfo(archiveName()).absoluteFilePath();
    QList<AddItem> items;
    for (const QString &line : options.Files) {
        const QString folder = ExtractFilePath(line);
        for (const QString &file : ExpandFileList(line, options.Recurse)) {
            if (QFileInfo(file).absoluteFilePath() == self || (leaveOut && leaveOut(file)))
                continue;
            // Each file is stored under what storedName makes of it and of the folder of the line
            // that named it.
            items.append({file, storedName(file, folder)});
        }
    }
    return items;
}

QStringList InProcessArchiver::selectedNames() const
{
    QStringList names;
    for (const ContentType &entry : entries()) {
        if (entry.Selected)
            names << entry.Path + entry.FileName;
    }
    return names;
}

bool InProcessArchiver::refuseEncryption(const Engine &engine)
{
    // Refuses only when encryption is asked for and the engine lacks it; the refusal goes out as
    // MsgMethodNotSupported.
    if (!addOptions().Encrypt || engine.canEncrypt())
        return false;
    reportMessage(MsgMethodNotSupported, 0, MtError,
                  cannotEncryptText(archiveName(), kindDescription()), this);
    return true;
}

bool InProcessArchiver::itemProgress(const QString &item, qint64 bytes)
{
    if (item != m_currentItem) {
        m_currentItem = item;
        m_itemDone = 0;
    }
    m_itemDone += bytes;
    relayProgress(this, item, m_itemDone, bytes);
    if (!Stop())
        return false;
    // The engine stops at this answer: the stop is reported once, not for every block after it.
    if (!m_stopReported) {
        m_stopReported = true;
        reportMessage(MsgUserSkip, 0, MtError, messageText(MsgUserSkip), this);
    }
    return true;
}

void InProcessArchiver::itemProcessed(const QString &item, ProcessType)
{
    // Reported only when the adapter has turned m_reportProcessed on.
    if (m_reportProcessed)
        reportMessage(MsgEntryOk, 0, MtInformation, item + QStringLiteral(" OK"), this);
}

void InProcessArchiver::itemFailed(const QString &item, ProcessType, FailureCode code,
                                   const QString &why)
{
    const MessageReport report = failureMessage(item, code);
    // The translated word is reported first, with the failure code as ErrCode.
    reportMessage(report.cErrCode, report.errCode, report.type, report.text, this);
    // The engine's own words say what the one word cannot (a refused name, a full disk).
    if (!why.isEmpty())
        reportMessage(MsgOther, code, MtError, item + QStringLiteral(": ") + why, this);
}

bool InProcessArchiver::confirmOverwrite(const QString &file)
{
    return askOverwrite(file);
}

QString InProcessArchiver::needPassword(const QString &item)
{
    // The stored password was offered first; the user is asked for another.
    QString answer;
    // A cancelled question or an empty answer gives an empty string; a given answer is also stored
    // with setPassword for the items that follow.
    if (!askPassword(answer, item, this) || answer.isEmpty())
        return {};
    setPassword(answer);
    return answer;
}

bool InProcessArchiver::aborted()
{
    return Stop();
}

QString InProcessArchiver::safeTarget(const QString &baseDirectory, const QString &name)
{
    // A name leading outside the base gives an empty string instead of a path.
    return SafeTargetPath(baseDirectory, name).value_or(QString());
}
