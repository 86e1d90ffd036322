/*
 * Implements TZipMaster, which runs one ZIP operation from its public properties by loading
 * unzdll.so or zipdll.so on first need and handing each module a request. Bridge forwards every
 * module callback to the matching std::function event and supplies a default when no handler is
 * set. m_target keeps the last name given, while m_zipFileName is cleared when listing fails. Each
 * change rereads the archive afterwards, so Count, ZipComment and OnEntry reflect its new state.
 */
#include "adapters/zip_rar/ZipMaster.h"

#include "engine/Utilities.h"

#include <QFileInfo>

using namespace ZipEngine;

// Turns the modules' callbacks into the component's events.
class TZipMaster::Bridge : public Events
{
public:
    explicit Bridge(TZipMaster &owner) : m_owner(owner) {}

    void progress(int kind, const QString &fileName, qint64 size) override
    {
        if (m_owner.OnProgress)
            m_owner.OnProgress(&m_owner, kind, fileName, size);
    }
    void message(int code, const QString &text) override
    {
        if (m_owner.OnMessage)
            m_owner.OnMessage(&m_owner, code, text);
    }
    // Both outputs are cleared first, so with no handler the module gets an empty password and
    // zero repeats; the handler's action is not used.
    void passwordError(const QString &forFile, QString &newPassword, int &repeatCount) override
    {
        newPassword.clear();
        repeatCount = 0;
        int action = 0;
        if (m_owner.OnPasswordError)
            m_owner.OnPasswordError(&m_owner, false, newPassword, forFile, repeatCount, action);
    }
    bool extractOverwrite(const QString &target, bool isOlder, int index) override
    {
        // Without a handler an existing file is never overwritten.
        bool doOverwrite = false;
        if (m_owner.OnExtractOverwrite)
            m_owner.OnExtractOverwrite(&m_owner, target, isOlder, doOverwrite, index);
        return doOverwrite;
    }
    // With no SafeTarget set, SafeTargetPath is used, and its empty result refuses the entry.
    QString safeTarget(const QString &baseDir, const QString &name) override
    {
        if (m_owner.SafeTarget)
            return m_owner.SafeTarget(baseDir, name);
        return SafeTargetPath(baseDir, name).value_or(QString());
    }
    // Cancel is read on every poll and is not reset here, so it stays set for later operations
    // until the caller clears it.
    bool cancelled() override { return m_owner.Cancel; }

private:
    TZipMaster &m_owner;
};

TZipMaster::TZipMaster() : m_bridge(std::make_unique<Bridge>(*this)) {}

TZipMaster::~TZipMaster()
{
    // The module objects go before the libraries that hold their code.
    m_unzip.reset();
    m_zip.reset();
}

// A load failure reports CodeUnzipMissing and answers null. A loaded library whose factory is
// missing or rejects InterfaceVersion stays loaded, so later calls skip the load, retry the
// factory, and report again.
UnzipModule *TZipMaster::unzipModule()
{
    if (!m_unzip) {
        if (!m_unzipLoader.isLoaded() && !m_unzipLoader.load(ProgramFolder() + "unzdll.so")) {
            m_bridge->message(CodeUnzipMissing, m_unzipLoader.errorString());
            return nullptr;
        }
        if (auto create = m_unzipLoader.bind<UnzipFactory>(UnzipFactoryName))
            m_unzip.reset(create(InterfaceVersion));
        if (!m_unzip)
            m_bridge->message(CodeUnzipMissing, QStringLiteral("unzdll.so: wrong interface"));
    }
    return m_unzip.get();
}

// Same lazy pattern as unzipModule, for zipdll.so, reporting CodeZipMissing.
ZipModule *TZipMaster::zipModule()
{
    if (!m_zip) {
        if (!m_zipLoader.isLoaded() && !m_zipLoader.load(ProgramFolder() + "zipdll.so")) {
            m_bridge->message(CodeZipMissing, m_zipLoader.errorString());
            return nullptr;
        }
        if (auto create = m_zipLoader.bind<ZipFactory>(ZipFactoryName))
            m_zip.reset(create(InterfaceVersion));
        if (!m_zip)
            m_bridge->message(CodeZipMissing, QStringLiteral("zipdll.so: wrong interface"));
    }
    return m_zip.get();
}

void TZipMaster::setZipFileName(const QString &name)
{
    // Count and comment are reset before the checks, so an empty or not yet existing name leaves
    // Count at 0 while both names stay set.
    m_zipFileName = name;
    m_target = name;
    m_count = 0;
    m_comment.clear();
    if (name.isEmpty() || !QFileInfo::exists(name))
        return;
    UnzipModule *module = unzipModule();
    // Counts each entry and passes it to OnEntry as the module lists it; no record is kept.
    struct Sink : EntrySink
    {
        TZipMaster &owner;
        explicit Sink(TZipMaster &master) : owner(master) {}
        void entry(const EntryRecord &record) override
        {
            ++owner.m_count;
            if (owner.OnEntry)
                owner.OnEntry(&owner, record);
        }
    } sink(*this);
    // Only m_zipFileName is cleared on failure; m_target keeps the name for the next operation.
    if (!module || !module->list(name, sink, m_comment, *m_bridge))
        m_zipFileName.clear();
}

// Runs the full listing again, so OnEntry fires once more for every entry.
void TZipMaster::reread()
{
    const QString name = m_target;
    setZipFileName(name);
}

void TZipMaster::setZipComment(const QString &comment)
{
    // The comment is written only with a module and a target, but the reread happens either way.
    if (ZipModule *module = zipModule(); module && !m_target.isEmpty())
        module->setComment(m_target, comment, *m_bridge);
    reread();
}

void TZipMaster::Extract()
{
    UnzipModule *module = unzipModule();
    if (!module)
        return;
    ExtractRequest request;
    request.archive = m_target;
    request.baseDir = AppendSlash(ExtrBaseDir);
    request.specs = FSpecArgs;
    request.dirNames = ExtrOptions & ExtrDirNames;
    request.overwrite = ExtrOptions & ExtrOverWrite;
    request.test = ExtrOptions & ExtrTest;
    request.password = Password;
    module->extract(request, *m_bridge);
    // Password takes back whatever the module left in the request, so a password given through the
    // password callback carries over to the next operation.
    Password = request.password;
}

void TZipMaster::Add()
{
    ZipModule *module = zipModule();
    if (!module)
        return;
    AddRequest request;
    request.archive = m_target;
    // The level goes to the module unclamped.
    request.level = AddCompLevel;
    request.freshen = AddOptions & AddFreshen;
    request.update = AddOptions & AddUpdate;
    request.move = AddOptions & AddMove;
    // Encryption needs both the AddEncrypt bit and a non-empty Password.
    request.encrypt = (AddOptions & AddEncrypt) && !Password.isEmpty();
    request.traditional = AddOptions & AddTraditionalEncrypt;
    request.password = Password;

    // Names in FSpecArgs that begin with "/" are taken below RootDir when they exist there,
    // else as they are; the stored name never begins with "/".
    const QString root = RemoveTrailingSlash(RootDir);
    for (const QString &spec : FSpecArgs) {
        QString source = spec;
        QString stored = spec;
        // For example, with RootDir "/data/" the root is "/data", and spec "/docs/a.txt" is read
        // from "/data/docs/a.txt" when that file exists.
        if (!root.isEmpty() && QFileInfo::exists(root + spec)) {
            source = root + spec;
        }
        stored = (AddOptions & AddDirNames) ? RemoveDrive(stored) : ExtractFileName(stored);
        while (stored.startsWith(QLatin1Char('/')))
            stored.remove(0, 1);
        // The test looks at the spec as given, not the stored name, so "/src/.cache/x" is skipped
        // even when only its file name would be stored.
        if (!(AddOptions & AddHiddenFiles)) {
            // A dot file, or one inside a dot folder of the stored path, is hidden.
            const QStringList parts = RemoveDrive(spec).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            bool hidden = false;
            for (const QString &part : parts)
                hidden = hidden || part.startsWith(QLatin1Char('.'));
            if (hidden)
                continue;
        }
        if (stored.isEmpty())
            continue;
        request.items.push_back({source, stored});
    }
    // The module's result is not checked; faults reach the caller through OnMessage, and the
    // reread runs regardless.
    module->add(request, *m_bridge);
    reread();
}

void TZipMaster::Delete()
{
    // Without a module nothing is deleted and no reread happens.
    if (ZipModule *module = zipModule()) {
        module->remove(m_target, FSpecArgs, *m_bridge);
        reread();
    }
}

void TZipMaster::Rename(const QList<ZipRenameRec> &names)
{
    ZipModule *module = zipModule();
    if (!module)
        return;
    // Pairs go to the module in the order given.
    QList<QPair<QString, QString>> pairs;
    for (const ZipRenameRec &rec : names)
        pairs.push_back({rec.OldName, rec.NewName});
    module->rename(m_target, pairs, *m_bridge);
    reread();
}

QString TZipMaster::ConvertSFX()
{
    ZipModule *module = zipModule();
    if (!module)
        return {};
    SfxRequest request;
    request.archive = m_target;
    request.stub = SFXPath;
    // The program file sits beside the archive: its name as RemoveExtension leaves it, plus
    // ".exe".
    request.target = RemoveExtension(m_target) + QStringLiteral(".exe");
    request.caption = SFXCaption;
    request.message = SFXMessage;
    request.commandLine = SFXCommandLine;
    request.defaultDir = SFXDefaultDir;
    request.autoRun = SFXOptions & SFXAutoRun;
    // Passed as its enum value: 0 confirm, 1 always, 2 never.
    request.overwriteMode = int(SFXOverWriteMode);
    return module->makeSfx(request, *m_bridge) ? request.target : QString();
}
