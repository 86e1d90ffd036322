// The main window's way into the tool windows: Guarda on the toolbar and in the actions menu
// through the viewer list, the utilities menu, and the repair offered for a ZIP archive that
// lists nothing.

#include "tests/shell/ShellFixture.h"

#include "app/shell/MainForm.h"
#include "app/utilities/ReadSpanForm.h"
#include "app/utilities/RepairForm.h"
#include "app/utilities/ViewImageForm.h"
#include "app/utilities/ViewTextForm.h"
#include "app/utilities/WriteSpanForm.h"
#include "app/windows/ArchForm.h"
#include "app/windows/EntryListModel.h"
#include "engine/CakDir2.h"
#include "tests/support/TestSupport.h"
#include "tests/windows/TestHost.h"
#include "tests/ziputil/ZipTestArchives.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

namespace {

class MainFormUtilities : public ShellFixture
{
protected:
    // Selects exactly the entry named name in the active archive window.
    void selectEntry(const QString &name)
    {
        TArchForm *window = form().activeArchiveWindow();
        ASSERT_NE(window, nullptr);
        QAbstractItemView *list = window->entryList();
        list->clearSelection();
        for (int row = 0; row < window->model().rowCount(); ++row)
            if (window->model().entryAt(row).FileName == name)
                list->selectionModel()->select(list->model()->index(row, 0),
                                               QItemSelectionModel::Select |
                                                   QItemSelectionModel::Rows);
        ASSERT_EQ(window->selectedRows().size(), 1u) << name.toStdString();
    }
};

QByteArray pngBytes(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST_F(MainFormUtilities, GuardaViewsThroughTheViewerList)
{
    TestSupport::writeFile(
        files() + "mixed.zip",
        ZipTest::makeZip({{"docs/readme.txt", "Leggimi: è tutto qui.\n", true, false, {}},
                          {"pic.png", pngBytes(40, 30), false, false, {}},
                          {"data.xyz", "not in the list\n", false, false, {}}})
            .archive);
    form().OpenArchiveWindow(files() + "mixed.zip");
    ASSERT_EQ(form().activeArchiveWindow()->shownCount(), 3);
    EXPECT_TRUE(form().toolButton(TMainForm::ToolView)->isEnabled());
    EXPECT_TRUE(form().action("actionView")->isEnabled());

    // A text entry (its mask is in the list): the text viewer on the copy in the temp folder.
    selectEntry("readme.txt");
    QString viewed, shownText;
    auto textShown = whenShown<TViewTextForm>([&](TViewTextForm *viewer) {
        viewed = viewer->FileName;
        shownText = viewer->editor()->toPlainText();
        viewer->close();
    });
    form().toolButton(TMainForm::ToolView)->click();
    EXPECT_TRUE(*textShown);
    EXPECT_EQ(viewed, tempFolder() + "docs/readme.txt");
    EXPECT_EQ(shownText, QStringLiteral("Leggimi: è tutto qui.\n"));
    EXPECT_TRUE(prompts.asked.isEmpty());

    // A picture: the image viewer, from the actions menu.
    selectEntry("pic.png");
    QString size;
    auto imageShown = whenShown<TViewImageForm>([&](TViewImageForm *viewer) {
        size = viewer->sizeLabel()->text();
        viewer->close();
    });
    form().action("actionView")->trigger();
    EXPECT_TRUE(*imageShown);
    EXPECT_EQ(size, text(18002) + ": 40x30");

    // Outside the list, with "ShowAlert" on: the question first; "No" shows nothing.
    selectEntry("data.xyz");
    prompts.buttonAnswers = {Prompts::Button::No};
    auto notShown = whenShown<TViewTextForm>([](TViewTextForm *viewer) { viewer->close(); });
    form().toolButton(TMainForm::ToolView)->click();
    processEventsFor(50);
    EXPECT_FALSE(*notShown);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].caption, text(1008));
    EXPECT_EQ(prompts.asked[0].text, text(1007));
}

TEST_F(MainFormUtilities, UtilitiesMenuOpensItsWindows)
{
    for (const char *name : {"actionRepair", "actionSplit", "actionJoin"})
        EXPECT_TRUE(form().action(name)->isEnabled()) << name;
    bool repair = false, split = false, join = false;
    auto a = whenShown<TRepairForm>([&](TRepairForm *w) {
        repair = w->Button1()->isEnabled() && w->Edit1()->text().isEmpty();
        w->close();
    });
    form().action("actionRepair")->trigger();
    auto b = whenShown<TWriteSpanForm>([&](TWriteSpanForm *w) {
        split = true;
        w->close();
    });
    form().action("actionSplit")->trigger();
    auto c = whenShown<TReadSpanForm>([&](TReadSpanForm *w) {
        join = true;
        w->close();
    });
    form().action("actionJoin")->trigger();
    EXPECT_TRUE(repair);
    EXPECT_TRUE(split);
    EXPECT_TRUE(join);
}

// A ZIP archive whose central directory is gone lists nothing: after the warning its window
// closes, the repair window comes with the path filled in, and the rebuilt archive opens.
TEST_F(MainFormUtilities, RepairOfferedForAZipThatListsNothing)
{
    const ZipTest::Layout layout = ZipTest::makeZip(
        {{"a.txt", "alpha\n", true, false, {}}, {"b/c.txt", "gamma\n", false, true, {}}});
    const QString damaged = files() + "bad.zip";
    TestSupport::writeFile(damaged, layout.archive.left(layout.centralOffset));
    QString field;
    bool browse = true;
    auto offered = whenShown<TRepairForm>([&](TRepairForm *repair) {
        field = repair->Edit1()->text();
        browse = repair->Button1()->isEnabled();
        repair->ButtonRep()->click();
        repair->ButtonCanc()->click();
    });
    form().OpenArchiveWindow(damaged);
    EXPECT_TRUE(*offered);
    EXPECT_EQ(field, damaged);
    EXPECT_FALSE(browse);
    ASSERT_GE(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].caption, text(1028));
    EXPECT_EQ(form().OpenArchives, QStringList{files() + "Recover_bad.zip"});
    ASSERT_NE(form().activeArchiveWindow(), nullptr);
    EXPECT_EQ(form().activeArchiveWindow()->shownCount(), 2);
}

// Another kind that lists nothing keeps its (empty) window and is not offered the ZIP repair.
TEST_F(MainFormUtilities, NoZipRepairOfferedForOtherKinds)
{
    TestSupport::writeFile(files() + "empty.tar", QByteArray(10240, '\0'));
    auto offered = whenShown<TRepairForm>([](TRepairForm *repair) { repair->close(); });
    form().OpenArchiveWindow(files() + "empty.tar");
    processEventsFor(50);
    EXPECT_FALSE(*offered);
    EXPECT_EQ(form().OpenArchives, QStringList{files() + "empty.tar"});
}
