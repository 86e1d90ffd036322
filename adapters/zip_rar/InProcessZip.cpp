#include "adapters/zip_rar/InProcessZip.h"

#include "modules/unzdll/ZipReader.h"
#include "modules/zipdll/ZipWriter.h"

#include <QSet>

namespace InProcess {

namespace {

constexpr int NormalLevel = 6;

// Turns the ZIP engine's progress and messages into the in-process engine's item events. An
// item counts as processed only when the whole call is over and nothing was said against it:
// some faults (a link found to lead out, the archive that cannot be written) come after the item
// itself.
class Bridge : public ZipEngine::Events
{
public:
    Bridge(InProcess::Events &events, ProcessType type, const QString &archive)
        : m_events(events), m_type(type), m_archive(archive)
    {
    }

    // Sources of the files an add was given: its read faults name them.
    void expectSources(const QList<AddItem> &items)
    {
        for (const AddItem &item : items)
            m_sources.insert(item.source);
    }

    // Reports the items that went through; call once the engine's call has returned.
    void finish(bool succeeded)
    {
        if (!succeeded || m_stopped)
            return;
        for (const QString &item : std::as_const(m_started)) {
            if (!m_failed.contains(item) && !m_skipped.contains(item))
                m_events.itemProcessed(item, m_type);
        }
    }

    void progress(int kind, const QString &fileName, qint64 size) override
    {
        if (kind == ZipEngine::ProgressItem) {
            m_current = fileName;
            if (!fileName.endsWith(QLatin1Char('/')) || m_type == ProcessType::Delete)
                m_started.append(fileName);
            stopIf(m_events.itemProgress(fileName, 0));
        } else if (kind == ZipEngine::ProgressBlock) {
            stopIf(m_events.itemProgress(fileName, size));
        }
    }

    void message(int code, const QString &text) override
    {
        switch (code) {
        case ZipEngine::CodeInfo:
        case ZipEngine::CodeCancelled:
            return; // a summary, or the stop the caller asked for and has reported
        case ZipEngine::CodeUserSkip:
            m_skipped.insert(text); // kept at the user's word: neither done nor failed
            return;
        case ZipEngine::CodeWrongPassword:
        case ZipEngine::CodeWrongPasswordAgain:
            fail(text, FailGeneral, QStringLiteral("wrong password"));
            return;
        case ZipEngine::CodeNotExtracted: {
            QString item;
            QString why;
            if (!splitItem(text, item, why))
                return; // the count of the entries that failed, each already reported
            fail(item, classify(why), why);
            return;
        }
        case ZipEngine::CodeCantRead:
            failNamed(text, FailDamaged);
            return;
        case ZipEngine::CodeNotice:
            failNamed(text, FailReadError);
            return;
        case ZipEngine::CodeWriteFailed:
            // While extracting: the file of the current item; otherwise the archive itself.
            fail(m_type == ProcessType::Extract && !m_current.isEmpty() ? m_current : m_archive,
                 FailCannotCreate, text);
            return;
        case ZipEngine::CodeArchiveNotFound:
        case ZipEngine::CodeCantList:
            fail(m_archive, FailReadError, text);
            return;
        case ZipEngine::CodeInternal:
            failNamed(text, FailUnknown);
            return;
        default:
            fail(m_archive, FailGeneral, text);
            return;
        }
    }

    void passwordError(const QString &forFile, QString &newPassword, int &repeatCount) override
    {
        newPassword = m_events.needPassword(forFile);
        repeatCount = 0;
    }

    bool extractOverwrite(const QString &target, bool, int) override
    {
        return m_events.confirmOverwrite(target);
    }

    QString safeTarget(const QString &baseDir, const QString &name) override
    {
        return m_events.safeTarget(baseDir, name);
    }

    bool cancelled() override { return m_stopped || (m_stopped = m_events.aborted()); }

private:
    void stopIf(bool stop)
    {
        if (stop)
            m_stopped = true;
    }

    void fail(const QString &item, FailureCode code, const QString &why)
    {
        m_failed.insert(item);
        m_events.itemFailed(item, m_type, code, why);
    }

    // A message "name: why" about an item; the archive's fault when it names none.
    void failNamed(const QString &text, FailureCode code)
    {
        QString item;
        QString why;
        if (splitItem(text, item, why))
            fail(item, code, why);
        else
            fail(m_archive, code, text);
    }

    // Splits "name: why" where name is an item of this call (its names may hold ": " too).
    bool splitItem(const QString &text, QString &item, QString &why) const
    {
        for (const QString &candidate : {m_current, m_archive}) {
            if (!candidate.isEmpty() && text.startsWith(candidate + QStringLiteral(": "))) {
                item = candidate;
                why = text.mid(candidate.size() + 2);
                return true;
            }
        }
        for (qsizetype at = text.indexOf(QStringLiteral(": ")); at > 0;
             at = text.indexOf(QStringLiteral(": "), at + 1)) {
            const QString name = text.left(at);
            if (m_started.contains(name) || m_sources.contains(name)) {
                item = name;
                why = text.mid(at + 2);
                return true;
            }
        }
        return false;
    }

    static FailureCode classify(const QString &why)
    {
        if (why.startsWith(QLatin1String("cannot create")))
            return FailCannotCreate;
        if (why.contains(QLatin1String("unsafe name")) || why.contains(QLatin1String("link")))
            return FailGeneral;
        return FailDamaged;
    }

    InProcess::Events &m_events;
    ProcessType m_type;
    QString m_archive;
    QString m_current;
    QStringList m_started;
    QSet<QString> m_failed;
    QSet<QString> m_skipped;
    QSet<QString> m_sources;
    bool m_stopped = false;
};

} // namespace

bool ZipEngineFile::list(QList<Item> &items, QString &comment, Events &events)
{
    // Items are made as the reader hands each entry over; no second list of records is kept.
    class ItemSink : public ZipEngine::EntrySink
    {
    public:
        explicit ItemSink(QList<Item> &items) : m_items(items) {}
        void entry(const ZipEngine::EntryRecord &record) override
        {
            Item item;
            item.name = record.name;
            item.size = record.size;
            item.packedSize = record.packedSize;
            item.crc = record.crc;
            item.hasCrc = !record.name.endsWith(QLatin1Char('/'));
            item.encrypted = record.encrypted;
            item.dosDate = record.dosDate;
            item.dosTime = record.dosTime;
            m_items.append(item);
        }

    private:
        QList<Item> &m_items;
    };

    Bridge bridge(events, ProcessType::Test, m_archive);
    items.clear();
    ItemSink sink(items);
    return ZipModules::ZipReader().list(m_archive, sink, comment, bridge);
}

bool ZipEngineFile::extract(const QStringList &names, const ExtractSettings &settings,
                            Events &events)
{
    if (names.isEmpty())
        return true;
    Bridge bridge(events, ProcessType::Extract, m_archive);
    ZipEngine::ExtractRequest request;
    request.archive = m_archive;
    request.baseDir = settings.baseDirectory;
    if (!request.baseDir.isEmpty() && !request.baseDir.endsWith(QLatin1Char('/')))
        request.baseDir += QLatin1Char('/');
    request.specs = names;
    request.dirNames = settings.restorePath;
    request.password = settings.password;
    const bool ok = ZipModules::ZipReader().extract(request, bridge);
    bridge.finish(ok);
    return ok;
}

bool ZipEngineFile::test(const QStringList &masks, const QString &password, Events &events)
{
    Bridge bridge(events, ProcessType::Test, m_archive);
    ZipEngine::ExtractRequest request;
    request.archive = m_archive;
    request.specs = masks;
    request.test = true;
    request.password = password;
    const bool ok = ZipModules::ZipReader().extract(request, bridge);
    bridge.finish(ok);
    return ok;
}

bool ZipEngineFile::add(const QList<AddItem> &items, const AddSettings &settings, Events &events)
{
    Bridge bridge(events, ProcessType::Add, m_archive);
    bridge.expectSources(items);
    ZipEngine::AddRequest request;
    request.archive = m_archive;
    request.level = settings.level < 0 ? NormalLevel : qMin(settings.level, 9);
    request.encrypt = !settings.password.isEmpty();
    request.password = settings.password;
    for (const AddItem &item : items)
        request.items.append({item.source, item.stored});
    const bool ok = ZipModules::ZipWriter().add(request, bridge);
    bridge.finish(ok);
    return ok;
}

bool ZipEngineFile::remove(const QStringList &names, Events &events)
{
    if (names.isEmpty())
        return true;
    Bridge bridge(events, ProcessType::Delete, m_archive);
    const bool ok = ZipModules::ZipWriter().remove(m_archive, names, bridge);
    bridge.finish(ok);
    return ok;
}

bool ZipEngineFile::setComment(const QString &comment, Events &events)
{
    Bridge bridge(events, ProcessType::Add, m_archive);
    return ZipModules::ZipWriter().setComment(m_archive, comment, bridge);
}

} // namespace InProcess
