// The ZIP repair window: the "Recover_" name, the status texts and buttons after a repair, a
// failure that changes nothing, and the rebuilt archive handed over once the window closes.

#include "app/utilities/RepairForm.h"

#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"
#include "tests/utilities/QtPrinters.h"
#include "tests/windows/TestHost.h"
#include "tests/ziputil/ZipTestArchives.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Three entries whose central directory was cut off.
QByteArray damagedZip()
{
    // The whole layout is built first so that centralOffset is known; the three entries differ in
    // name, path depth and size, so the rebuilt archive is checked against more than one shape of
    // entry.
    const ZipTest::Layout layout =
        ZipTest::makeZip({{"a.txt", "alpha\n", true, false, {}},
                          {"dir/b.txt", "beta\n", false, true, {}},
                          {"c.bin", QByteArray(3000, 'c'), true, false, {}}});
    // Keeping only the bytes before centralOffset drops the central directory and all that follows
    // it, while every local entry stays whole; the repair has to rebuild the archive from those
    // entries alone.
    return layout.archive.left(layout.centralOffset);
}

} // namespace

TEST(RepairForm, ChoosingAnArchiveProposesTheRecoverName)
{
    // ScopedPrompts routes the form's pickers and message boxes to this ScriptedPrompts for the
    // scope: picks consume textAnswers in order, and every prompt is recorded in asked.
    TestHost host;
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    TRepairForm form(host);
    // The title is a space followed by text 16001.
    EXPECT_EQ(form.windowTitle(), " " + host.langText(16001));
    EXPECT_FALSE(form.ButtonRep()->isEnabled());
    EXPECT_FALSE(form.Label3()->isVisibleTo(&form));
    // Each click of Button1 takes the next answer: the nullopt acts as a cancelled pick, and the
    // path is used only on the second click.
    prompts.textAnswers = {std::nullopt, host.workFolder() + "a/b.zip"};
    form.Button1()->click();
    // A cancelled pick fills no output name and keeps the repair button disabled.
    EXPECT_EQ(form.Edit2()->text(), "");
    EXPECT_FALSE(form.ButtonRep()->isEnabled());
    form.Button1()->click();
    EXPECT_EQ(form.Edit1()->text(), host.workFolder() + "a/b.zip");
    // The output stays in the source's folder with "Recover_" put before the file name, so a/b.zip
    // gives a/Recover_b.zip.
    EXPECT_EQ(form.Edit2()->text(), host.workFolder() + "a/Recover_b.zip");
    EXPECT_TRUE(form.ButtonRep()->isEnabled());
    // Both fields are read-only, so a path only comes through the picker or through setText as the
    // tests use it.
    EXPECT_TRUE(form.Edit1()->isReadOnly());
    EXPECT_TRUE(form.Edit2()->isReadOnly());
}

TEST(RepairForm, RepairRebuildsAndUpdatesTheWindow)
{
    // The check of the rebuilt archive's contents below reads it with these tools, so the test
    // cannot judge the result without them.
    if (!TestSupport::haveTool("unzip") || !TestSupport::haveTool("zipinfo"))
        SKIP_MISSING_PEER() << "unzip or zipinfo missing";
    TestHost host;
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    const QString damaged = host.workFolder() + "broken.zip";
    writeFile(damaged, damagedZip());
    // A file already sits at the output name; the empty asked list below shows it is replaced
    // without a question or an error.
    writeFile(host.workFolder() + "Recover_broken.zip", "an older output is replaced");
    TRepairForm form(host);
    form.show();
    // Only Edit1 is set and Edit2 is never filled, yet the output still appears at
    // Recover_broken.zip.
    form.Edit1()->setText(damaged);
    form.ButtonRep()->click();
    // A repair that succeeds raises no box at all.
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_TRUE(form.Label3()->isVisible());
    EXPECT_EQ(form.Label3()->text(), host.langText(16007));
    EXPECT_TRUE(form.Label3()->styleSheet().contains("green"));
    EXPECT_EQ(form.ButtonCanc()->text(), host.langText(1066));
    // The repair button is disabled after a success, so the same repair cannot be run twice from
    // this window.
    EXPECT_FALSE(form.ButtonRep()->isEnabled());
    EXPECT_EQ(form.openFilter(), host.langText(16008));
    const QString rebuilt = host.workFolder() + "Recover_broken.zip";
    // archiveToOpen is the rebuilt file only after a success; the failure test expects it empty.
    EXPECT_EQ(form.archiveToOpen(), rebuilt);
    const QMap<QString, QByteArray> contents = ZipTest::contentsByUnzip(rebuilt);
    EXPECT_EQ(contents, (QMap<QString, QByteArray>{{"a.txt", "alpha\n"},
                                                   {"dir/b.txt", "beta\n"},
                                                   {"c.bin", QByteArray(3000, 'c')}}));
    // The next pick uses the filter text 16008.
    prompts.textAnswers = {std::nullopt};
    // This cancelled pick runs the picker once more after the repair; nothing further is asserted
    // on it.
    form.Button1()->click();
    form.close();
}

TEST(RepairForm, AFailureShowsTheErrorAndClaimsNothing)
{
    TestHost host;
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    TRepairForm form(host);
    form.show();
    form.Edit1()->setText(host.workFolder() + "missing.zip");
    form.ButtonRep()->click();
    // The one box must name the missing file so that the user can tell which path failed.
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_TRUE(prompts.asked[0].text.contains("missing.zip"));
    EXPECT_FALSE(form.Label3()->isVisible());
    // The cancel button keeps text 16005 and repair stays enabled, so the window is ready for
    // another try.
    EXPECT_EQ(form.ButtonCanc()->text(), host.langText(16005));
    EXPECT_TRUE(form.ButtonRep()->isEnabled());
    EXPECT_EQ(form.archiveToOpen(), "");
}

// Shown as the offer for an archive: the path is filled in and cannot be changed; once the
// window closes, the rebuilt archive is handed to the opener (and only when it exists).
TEST(RepairForm, ShowFormHandsTheRebuiltArchiveOverAfterClosing)
{
    TestHost host;
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    const QString damaged = host.workFolder() + "x.zip";
    writeFile(damaged, damagedZip());
    // The same damaged file is offered twice: once closed at once, and once repaired and then
    // closed.
    for (const bool repair : {false, true}) {
        SCOPED_TRACE(repair ? "repaired" : "closed at once");
        bool browseEnabled = true;
        QString field;
        // The callback runs while ShowForm's window is shown; it records the field states, then
        // clicks ButtonCanc to close the window so that ShowForm can return. *shown tells whether
        // it ran.
        auto shown = whenShown<TRepairForm>([&](TRepairForm *form) {
            browseEnabled = form->Button1()->isEnabled();
            field = form->Edit1()->text();
            if (repair)
                form->ButtonRep()->click();
            form->ButtonCanc()->click();
        });
        QStringList opened;
        // opened gets the rebuilt path only in the repaired pass; closing without a repair hands
        // nothing over.
        TRepairForm::ShowForm(host, damaged, [&](const QString &path) { opened.append(path); });
        EXPECT_TRUE(*shown);
        EXPECT_FALSE(browseEnabled);
        EXPECT_EQ(field, damaged);
        EXPECT_EQ(opened,
                  repair ? QStringList{host.workFolder() + "Recover_x.zip"} : QStringList{});
    }
}
