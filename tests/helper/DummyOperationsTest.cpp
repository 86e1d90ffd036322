// dummy driven offscreen through its window on real archives: every switch, the folder it
// extracts into, and the failures, which must show an error box and leave nothing half-written.

#include "app/windows/GetPasswordForm.h"
#include "app/windows/PasswordForm.h"
#include "app/windows/ProgressForm.h"
#include "tests/helper/HelperFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/windows/TestHost.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <csignal>
#include <sys/resource.h>

namespace {

using Dummy::TMainForm;
using DummyOperations = HelperFixture;

const QMap<QString, QByteArray> SampleFiles{
    {"a.txt", "alpha\n"},
    {"sub/b.txt", QByteArray("beta line\n").repeated(200)},
    {"sub/deeper/c.bin", QByteArray("\x00\x01\x02\xff", 4).repeated(50)},
};

const char *const Kinds[] = {".zip", ".7z", ".tar.gz", ".rar"};

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(23);
    for (char &byte : bytes)
        byte = char(generator.generate() & 0xff);
    return bytes;
}

void pumpFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool waitForFile(const QString &path, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(path) && clock.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return QFileInfo::exists(path);
}

// Answers every password prompt with text (after "OK") while it lives.
class PasswordAnswers
{
public:
    explicit PasswordAnswers(const QString &text)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, text] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *form = qobject_cast<TGetPasswordForm *>(widget);
                if (!form || !form->isVisible())
                    continue;
                ++asked;
                form->findChild<QLineEdit *>("passwordField")->setText(text);
                form->findChild<QPushButton *>("okButton")->click();
            }
        });
        m_timer.start(10);
    }
    int asked = 0;

private:
    QTimer m_timer;
};

// Extraction beside the archive into a folder named after it, for each kind; then without that
// folder, into the archive's own folder. Existing files are overwritten by default.
TEST_F(DummyOperations, ExtractBesideTheArchiveForEachKind)
{
    for (const char *kind : Kinds) {
        SCOPED_TRACE(kind);
        const QString folder = work() + QString::fromLatin1(kind).mid(1) + "/";
        const QString archive = folder + "x" + kind;
        if (!makeArchive(archive, SampleFiles))
            SKIP_MISSING_PEER() << "bsdtar is needed to make the " << kind << " archive";
        // An older copy of a.txt is replaced.
        TestSupport::writeFile(folder + "x/a.txt", "old");

        start({"/ext1", archive});
        ASSERT_TRUE(dispatched());
        EXPECT_EQ(form().currentPage(), TMainForm::ExtractPage);
        EXPECT_FALSE(child<QLineEdit>("DirEdit")->isVisible());
        EXPECT_TRUE(child<QCheckBox>("CreateDirCB")->isChecked());
        click("Button1");
        EXPECT_EQ(filesBelow(folder + "x"), SampleFiles);
        EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join('\n').toStdString();
        EXPECT_EQ(form().exitCode(), 0);
        EXPECT_FALSE(form().isVisible());

        // Without its own folder: into the archive's folder, in the one-argument form.
        const QString flat = folder + "flat/";
        QDir().mkpath(flat);
        QFile::copy(archive, flat + "x" + kind);
        start({"/ext1" + flat + "x" + kind});
        ASSERT_TRUE(dispatched());
        child<QCheckBox>("CreateDirCB")->setChecked(false);
        click("Button1");
        QMap<QString, QByteArray> expected = SampleFiles;
        expected.insert(QStringLiteral("x") + kind, TestSupport::readFile(archive));
        EXPECT_EQ(filesBelow(flat), expected);
    }
}

// Archives other programs made (the shared fixtures): dummy's extraction holds what bsdtar
// extracts from the same archive.
TEST_F(DummyOperations, ExtractSharedFixtures)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures folder (KESTRA_FIXTURES)";
    if (!TestSupport::haveTool("bsdtar"))
        SKIP_MISSING_PEER() << "bsdtar extracts the reference copy";
    const std::vector<std::pair<QString, QString>> cases{
        {"zip/test.zip", "test"},
        {"7z/test_read_format_7zip_lzma2.7z", "test_read_format_7zip_lzma2"},
        {"tar/test_compat_gzip_1.tgz", "test_compat_gzip_1"},
        {"rar/test_read_format_rar5_compressed.rar", "test_read_format_rar5_compressed"},
        {"rar/Rar.rar", "Rar"},
    };
    for (const auto &[fixture, folderName] : cases) {
        SCOPED_TRACE(fixture.toStdString());
        const QString folder = work() + QFileInfo(fixture).completeBaseName() + "-run/";
        QDir().mkpath(folder + "reference");
        const QString archive = folder + QFileInfo(fixture).fileName();
        ASSERT_TRUE(QFile::copy(fixtures + fixture, archive));
        ASSERT_EQ(run("bsdtar", {"-xf", archive, "-C", folder + "reference"}), 0);
        start({"/ext1", archive});
        ASSERT_TRUE(dispatched());
        click("Button1");
        EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join('\n').toStdString();
        const QMap<QString, QByteArray> extracted = filesBelow(folder + folderName);
        EXPECT_FALSE(extracted.isEmpty());
        EXPECT_EQ(extracted, filesBelow(folder + "reference"));
    }
}

// An archive with a name leading out of the target: the ZIP module refuses that entry (with a
// notice) and extracts the rest; nothing lands outside the folder named after the archive.
TEST_F(DummyOperations, NamesLeadingOutStayInside)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures folder (KESTRA_FIXTURES)";
    const QString folder = work() + "deep/inside/";
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(fixtures + "zip/Zip.Evil.zip", folder + "Zip.Evil.zip"));
    const auto withoutScratch = [](QStringList names) {
        names.removeIf([](const QString &name) { return name.startsWith("tmp/"); });
        return names;
    };
    QStringList expected = withoutScratch(namesBelow(root()));
    expected << "work/deep/inside/Zip.Evil/"
             << "work/deep/inside/Zip.Evil/good.txt";
    expected.sort();
    start({"/ext1", folder + "Zip.Evil.zip"});
    ASSERT_TRUE(dispatched());
    click("Button1");
    EXPECT_EQ(withoutScratch(namesBelow(root())), expected);
}

// The folder named after the archive stays a sound folder beside it for names the last four
// characters would empty ("a.7z", ".zip") or cut wrongly ("x.tar.gz").
TEST_F(DummyOperations, FolderNamedAfterTheArchiveStaysBesideIt)
{
    const QString folder = work() + "names/";
    const std::vector<std::pair<QString, QString>> cases{
        {"x.tar.gz", "x"}, {"a.7z", "a"}, {".zip", "zip"}, {"..zip", "zip (2)"}};
    // "..zip" comes last: "zip" is then a file in the way, so it takes the next free name.
    for (const auto &[name, target] : cases) {
        SCOPED_TRACE(name.toStdString());
        if (name == "..zip")
            TestSupport::writeFile(folder + "zip-file", "");
        if (!makeArchive(folder + name, {{"in.txt", name.toUtf8()}}))
            SKIP_MISSING_PEER() << "bsdtar is needed to make the archives";
        if (name == "..zip") {
            // "zip" holds the extraction of ".zip"; make the name taken by a file instead.
            QDir(folder + "zip").removeRecursively();
            QFile::rename(folder + "zip-file", folder + "zip");
        }
        start({"/ext1", folder + name});
        ASSERT_TRUE(dispatched());
        click("Button1");
        EXPECT_EQ(filesBelow(folder + target),
                  (QMap<QString, QByteArray>{{"in.txt", name.toUtf8()}}));
        EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join('\n').toStdString();
    }
    // Nothing was written beside the archives' folder.
    EXPECT_EQ(QDir(work()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"names"});
}

TEST_F(DummyOperations, ExtractToAChosenFolder)
{
    const QString archive = work() + "b.zip";
    if (!makeArchive(archive, SampleFiles))
        SKIP_MISSING_PEER() << "bsdtar is needed to make the archive";
    start({"/ext2", archive});
    ASSERT_TRUE(dispatched());
    EXPECT_TRUE(child<QLineEdit>("DirEdit")->isVisible());
    EXPECT_TRUE(child<QPushButton>("ButtonDir")->isVisible());
    EXPECT_EQ(child<QLineEdit>("DirEdit")->text(), work());
    prompts.textAnswers.push_back(work() + "chosen");
    click("ButtonDir");
    EXPECT_EQ(child<QLineEdit>("DirEdit")->text(), work() + "chosen/");
    child<QCheckBox>("FolderCB")->setChecked(false); // flat: every file in the folder itself
    click("Button1");
    EXPECT_EQ(filesBelow(work() + "chosen/b"),
              (QMap<QString, QByteArray>{{"a.txt", SampleFiles["a.txt"]},
                                         {"b.txt", SampleFiles["sub/b.txt"]},
                                         {"c.bin", SampleFiles["sub/deeper/c.bin"]}}));

    // "Annulla" closes without extracting.
    start({"/ext2", archive});
    click("Button2");
    EXPECT_FALSE(form().isVisible());
    EXPECT_FALSE(QFileInfo::exists(work() + "b"));
}

// "Aggiorna i file esistenti": an existing file is asked about; "No" keeps it and is no failure.
TEST_F(DummyOperations, UpdateAsksBeforeReplacing)
{
    const QString archive = work() + "u.zip";
    if (!makeArchive(archive, SampleFiles))
        SKIP_MISSING_PEER() << "bsdtar is needed to make the archive";
    TestSupport::writeFile(work() + "u/a.txt", "mine");
    start({"/ext1", archive});
    child<QRadioButton>("UpdateRB")->setChecked(true);
    prompts.buttonAnswers.push_back(Prompts::Button::No);
    click("Button1");
    EXPECT_EQ(TestSupport::readFile(work() + "u/a.txt"), "mine");
    EXPECT_EQ(TestSupport::readFile(work() + "u/sub/b.txt"), SampleFiles["sub/b.txt"]);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_TRUE(prompts.asked[0].text.contains("a.txt"));
    EXPECT_EQ(form().exitCode(), 0);
}

// The add switches on the files of one folder: "/add1" with its options page, "/add2" at once,
// "/add4" into an existing archive the user picks.
TEST_F(DummyOperations, AddSwitchesWriteTheArchive)
{
    if (!TestSupport::haveTool("bsdtar"))
        SKIP_MISSING_PEER() << "bsdtar lists the archives";
    const QString d = work() + "docs/";
    writeFiles(d, {{"f1.txt", QByteArray(1000, 'f')},
                   {"sub/s.txt", QByteArray(300, 's')},
                   {"sub/deeper/.hidden", QByteArray(20, 'h')},
                   {"left-out.txt", "no"}});

    // "/add1", one argument with the list.
    start({"/add1x.zip?" + d + "?f1.txt?sub/*.*?left-out.txt"});
    ASSERT_TRUE(dispatched());
    EXPECT_EQ(form().currentPage(), TMainForm::AddPage);
    EXPECT_EQ(child<QLineEdit>("FileEdit")->text(), d + "x.zip");
    click("Button4");
    EXPECT_EQ(form().PlannedBytes, 1320);
    EXPECT_EQ(form().progressForm().maximum(), 1320);
    EXPECT_EQ(listArchive(d + "x.zip"), (QStringList{"f1.txt", "sub/deeper/.hidden", "sub/s.txt"}));
    EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join('\n').toStdString();

    // "/add2", the file managers' form: no window, fixed options.
    start({"/add2", d + "f1.txt", d + "sub"});
    EXPECT_FALSE(dispatched());
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(form().exitCode(), 0);
    EXPECT_EQ(listArchive(work() + "docs/docs.zip"),
              (QStringList{"f1.txt", "sub/deeper/.hidden", "sub/s.txt"}));

    // "/add4": OK waits for an existing archive.
    const QString existing = work() + "old.zip";
    ASSERT_TRUE(makeArchive(existing, {{"old.txt", "kept"}}));
    start({"/add4", d + "f1.txt"});
    ASSERT_TRUE(dispatched());
    EXPECT_FALSE(child<QPushButton>("Button4")->isEnabled());
    chooser.openAnswers.push_back({work() + "missing.zip"});
    click("FileButton");
    EXPECT_TRUE(child<QLineEdit>("FileEdit")->text().isEmpty());
    EXPECT_FALSE(child<QPushButton>("Button4")->isEnabled());
    chooser.openAnswers.push_back({existing});
    click("FileButton");
    EXPECT_EQ(child<QLineEdit>("FileEdit")->text(), existing);
    click("Button4");
    EXPECT_EQ(listArchive(existing), (QStringList{"f1.txt", "old.txt"}));
    EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join('\n').toStdString();

    // Other kinds through the file button of "/add1": 7z and tar.gz.
    for (const char *name : {"other.7z", "other.tar.gz"}) {
        SCOPED_TRACE(name);
        start({"/add1", d + "f1.txt", d + "sub"});
        chooser.saveAnswers.push_back(work() + name);
        click("FileButton");
        click("Button4");
        EXPECT_EQ(listArchive(work() + name),
                  (QStringList{"f1.txt", "sub/deeper/.hidden", "sub/s.txt"}));
        EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join('\n').toStdString();
    }
}

// "Cripta archivio": "Annulla" in the password window adds without encryption; two equal
// passwords encrypt every entry.
TEST_F(DummyOperations, EncryptAsksForANewPassword)
{
    const QString d = work() + "secret/";
    writeFiles(d, {{"f1.txt", "top secret"}});
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "encrypted");
        const QString archive = d + (cancel ? "plain.zip" : "locked.zip");
        start({"/add1" + QFileInfo(archive).fileName() + "?" + d + "?f1.txt?"});
        child<QCheckBox>("EncryptCB")->setChecked(true);
        whenShown<TPasswordForm>([cancel](TPasswordForm *window) {
            if (cancel) {
                window->findChild<QPushButton *>("cancelButton")->click();
                return;
            }
            window->findChild<QLineEdit *>("firstPassword")->setText("pw-23");
            window->findChild<QLineEdit *>("secondPassword")->setText("pw-23");
            window->findChild<QPushButton *>("okButton")->click();
        });
        click("Button4");
        EXPECT_EQ(child<QCheckBox>("EncryptCB")->isChecked(), !cancel);
        TCakDir2 check;
        check.OpenArchive(archive);
        ASSERT_EQ(check.Count(), 1);
        EXPECT_EQ(check.Items[0].Encrypted, !cancel);
    }
    // The encrypted archive opens with that password only.
    if (!TestSupport::haveTool("bsdtar"))
        SKIP_MISSING_PEER() << "bsdtar reads the encrypted archive";
    QByteArray content;
    EXPECT_EQ(run("bsdtar", {"--passphrase", "pw-23", "-xOf", d + "locked.zip"}, &content), 0);
    EXPECT_EQ(content, "top secret");
}

// "/add3" adds, then hands the archive to the mail route of kestra's settings.
TEST_F(DummyOperations, MailAfterAdding)
{
    const QString record = work() + "mailer-arguments";
    TestSupport::writeFile(work() + "mailer.sh",
                           "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\n");
    QFile::setPermissions(work() + "mailer.sh",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TestSupport::writeFile(settingsFolder() + "config.ini", "[OPTIONS MAIN]\nMailtype=1\nMailprg=" +
                                                                work().toUtf8() + "mailer.sh\n");
    writeFiles(work(), {{"letter.txt", "dear"}});
    start({"/add3", work() + "letter.txt"});
    ASSERT_TRUE(dispatched());
    click("Button4");
    EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join('\n').toStdString();
    ASSERT_TRUE(QFileInfo::exists(work() + "letter.zip"));
    ASSERT_TRUE(waitForFile(record));
    const QString eml = QString::fromUtf8(TestSupport::readFile(record)).trimmed();
    EXPECT_TRUE(eml.endsWith("/KESTRA3TEMP/mail.eml")) << eml.toStdString();
    const QByteArray message = TestSupport::readFile(eml);
    EXPECT_TRUE(message.contains("filename=\"letter.zip\"")) << message.left(400).toStdString();
    EXPECT_TRUE(message.contains(TestSupport::readFile(work() + "letter.zip").toBase64().left(60)));
}

// Failures are shown in an error box, end with exit status 1, and leave nothing that the failed
// operation began: no extraction folder, no new archive, an existing archive unchanged.
TEST_F(DummyOperations, FailuresLeaveNothingHalfWritten)
{
    const QString d = work() + "fail/";
    writeFiles(d, {{"notes.xyz", "not an archive of any kind"},
                   {"broken.zip", QByteArray("PK\x03\x04", 4) + randomBytes(3000)},
                   {"f1.txt", "one"}});
    if (!TestSupport::haveTool("zip"))
        SKIP_MISSING_PEER() << "zip makes the encrypted archive";
    ASSERT_EQ(run("zip", {"-q", "-j", "-P", "right", d + "locked.zip", d + "f1.txt"}), 0);
    const QByteArray brokenBytes = TestSupport::readFile(d + "broken.zip");

    struct Case
    {
        const char *name;
        QStringList arguments;
    };
    const std::vector<Case> cases{
        {"unknown kind", {"/ext1", d + "notes.xyz"}},
        {"missing archive", {"/ext1", d + "gone.zip"}},
        {"damaged archive", {"/ext1", d + "broken.zip"}},
        {"wrong password", {"/ext1", d + "locked.zip"}},
        {"kind that takes no files", {"/add1", d + "f1.txt"}},
        {"damaged archive to add to", {"/add4", d + "f1.txt"}},
        {"two archives at once", {"/ext1", d + "locked.zip", d + "broken.zip"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = namesBelow(d);
        prompts.asked.clear();
        PasswordAnswers passwords(QStringLiteral("wrong"));
        start(c.arguments);
        if (dispatched()) {
            if (c.arguments.first() == "/ext1") {
                click("Button1");
            } else if (c.arguments.first() == "/add1") {
                chooser.saveAnswers.push_back(d + "f1.rar");
                click("FileButton");
                click("Button4");
            } else {
                chooser.openAnswers.push_back({d + "broken.zip"});
                click("FileButton");
                click("Button4");
            }
        }
        EXPECT_EQ(form().exitCode(), 1);
        EXPECT_EQ(errorBoxes().size(), 1) << errorBoxes().join('\n').toStdString();
        EXPECT_EQ(namesBelow(d), before);
        EXPECT_EQ(TestSupport::readFile(d + "broken.zip"), brokenBytes);
    }
}

// A full disk, made by a file-size limit on this process and the programs it starts: the add
// fails with an error box and no archive or temporary file is left; an extraction fails the same
// way and its folder goes.
TEST_F(DummyOperations, FullDiskLeavesNothingBehind)
{
    const QString d = work() + "full/";
    writeFiles(d, {{"big.bin", randomBytes(3 << 20)}});
    const QString packed = work() + "packed/";
    for (const char *name : {"big.zip", "big.7z"})
        if (!makeArchive(packed + name, {{"big.bin", randomBytes(3 << 20)}}))
            SKIP_MISSING_PEER() << "bsdtar makes the archives to extract";
    struct Case
    {
        const char *name;
        QString folder;
        QStringList arguments;
    };
    const std::vector<Case> cases{
        {"add, zip", d, {"/add1", d + "big.bin"}},
        {"add, 7z", d, {"/add1", d + "big.bin"}},
        {"extract, zip", packed, {"/ext1", packed + "big.zip"}},
        {"extract, 7z", packed, {"/ext1", packed + "big.7z"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = namesBelow(c.folder);
        prompts.asked.clear();
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = 512 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        start(c.arguments);
        if (c.arguments.first() == "/add1") {
            chooser.saveAnswers.push_back(d +
                                          (QString(c.name).endsWith("zip") ? "big.zip" : "big.7z"));
            click("FileButton");
            click("Button4");
        } else {
            click("Button1");
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(form().exitCode(), 1);
        EXPECT_EQ(errorBoxes().size(), 1) << errorBoxes().join('\n').toStdString();
        EXPECT_EQ(namesBelow(c.folder), before);
    }
}

// "Annulla" in the progress window stops the add; the archive it began is not left behind.
TEST_F(DummyOperations, StopDuringAddLeavesNoArchive)
{
    const QString d = work() + "stop/";
    writeFiles(d, {{"one.bin", randomBytes(24 << 20)}, {"two.bin", randomBytes(24 << 20)}});
    const QStringList before = namesBelow(d);
    bool clicked = false;
    whenShown<TProgressForm>([&clicked](TProgressForm *window) {
        clicked = true;
        window->findChild<QPushButton *>("cancelButton")->click();
    });
    start({"/add2", d + "one.bin", d + "two.bin"});
    ASSERT_TRUE(clicked);
    EXPECT_EQ(form().exitCode(), 1);
    EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join('\n').toStdString();
    EXPECT_EQ(namesBelow(d), before);
}

// Anything but a known switch (a skin file from its association, nothing at all) shows the
// product page and starts kestra from dummy's folder without passing the argument on.
TEST_F(DummyOperations, AnythingElseStartsKestra)
{
    for (const QStringList &arguments : {QStringList{work() + "blue.ksk"}, QStringList{}}) {
        QFile::remove(kestraRecord());
        start(arguments);
        ASSERT_TRUE(dispatched());
        EXPECT_EQ(form().currentPage(), TMainForm::ProductPage);
        EXPECT_EQ(child<QLabel>("Label2")->text(), "Kestra 3.0.0");
        EXPECT_FALSE(form().Handled);
        ASSERT_TRUE(waitForFile(kestraRecord()));
        pumpFor(300);
        EXPECT_EQ(TestSupport::readFile(kestraRecord()), "0\n");
        pumpFor(1600);
        EXPECT_FALSE(form().isVisible());
        EXPECT_EQ(form().exitCode(), 0);
    }
}

} // namespace
