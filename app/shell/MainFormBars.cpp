// The parts of the main window: menus (and how they adjust when opened), the skinned toolbar,
// the tab strip, the status bar, the recent-files drop-down; captions and skin applied to them.

#include "app/shell/MainForm.h"

#include "app/settings/LanguageFile.h"
#include "app/settings/Skin.h"
#include "app/shell/SkinnedToolBar.h"
#include "app/windows/ArchForm.h"
#include "app/windows/ProgressForm.h"
#include "app/windows/WaitForm.h"
#include "engine/KestraError.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Object names of the menu items, in the order of their caption numbers (1060 onwards).
const char *const FileItems[] = {"actionNew",       "actionMail",     "actionOpen", "actionPrint",
                                 "actionFavorites", "actionCloseAll", "actionExit"};
// Same order as the caption list ApplyLanguage pairs it with, so the hidden "actionMoveToZip"
// keeps its slot even though it never shows.
const char *const EditItems[] = {"actionCopyToZip", "actionMoveToZip", "actionSelectAll",
                                 "actionDeselectAll", "actionConfiguration"};
// Entries 3 to 5 are the three view styles: buildMenus and adjustViewMenu reach them as
// ViewItems[2 + style] for style 1 to 3, so style 1 is "actionLargeIcons" and style 3 is
// "actionDetails".
const char *const ViewItems[] = {"actionOnTop",      "actionToolBar", "actionStatusBar",
                                 "actionLargeIcons", "actionList",    "actionDetails"};
const char *const ActionItems[] = {"actionAdd",  "actionExtract", "actionDelete",
                                   "actionTest", "actionView",    "actionConvertSfx"};
// "actionConvert" and "actionEncode" are created hidden but still need their slots here, because
// ApplyLanguage sets a caption for every name in the list.
const char *const UtilityItems[] = {"actionConvert", "actionRepair", "actionSplit",
                                    "actionJoin",    "actionEncode", "actionInstall"};
const char *const HelpItems[] = {"actionGuide", "actionAbout"};

// Indexed by ToolButtonIndex, so the order must match the enum in MainForm.h.
const char *const ToolNames[] = {"ToolNew",  "ToolOpen",    "ToolFavorites",
                                 "ToolAdd",  "ToolExtract", "ToolDelete",
                                 "ToolTest", "ToolView",    "ToolConfigure"};
// Starting captions only; ApplyLanguage replaces them with captions.ToolButtons from the language
// file, in the same order.
const char *const ToolCaptions[] = {"Nuovo",    "Apri", "Preferiti", "Aggiungi", "Estrai",
                                    "Cancella", "Test", "Guarda",    "Configura"};

} // namespace

// findChild searches recursively, so it reaches actions owned by menus, the menu bar and the tool
// buttons. It returns nullptr for an unknown name, and every caller here dereferences the result
// at once. A name must therefore be created in buildMenus before anything looks it up.
QAction *TMainForm::action(const QString &name) const
{
    return findChild<QAction *>(name);
}

// A command is wired through a lambda that calls the member pointer on this. A null command leaves
// the item disabled, and callers that give the item other behaviour re-enable it themselves (exit,
// the View toggles).
QAction *TMainForm::addCommand(QMenu *menu, const QString &name, const QString &caption,
                               void (TMainForm::*command)())
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(name);
    if (command)
        connect(item, &QAction::triggered, this, [this, command] { (this->*command)(); });
    else
        item->setEnabled(false); // its window is not part of this program yet
    return item;
}

// The six menus are stored in m_menus in heading order, and ApplyLanguage retitles them by the
// same index from captions.MenuHeadings.
void TMainForm::buildMenus()
{
    const char *const headings[] = {"&File",   "&Modifica", "&Visualizza",
                                    "&Azioni", "&Utilità",  "&?"};
    for (int i = 0; i < 6; ++i) {
        m_menus[i] = menuBar()->addMenu(QString::fromUtf8(headings[i]));
        m_menus[i]->setObjectName(QStringLiteral("menu%1").arg(i));
    }

    QMenu *file = m_menus[0];
    addCommand(file, QStringLiteral("actionNew"), QStringLiteral("Nuovo"), &TMainForm::NewArchive);
    addCommand(file, QStringLiteral("actionMail"), QStringLiteral("Invia l'archivio via e-m@il"),
               &TMainForm::MailArchive);
    addCommand(file, QStringLiteral("actionOpen"), QStringLiteral("&Apri archivio"),
               &TMainForm::OpenArchiveDialog);
    // Printing the contents has no action; the item only follows the open archives.
    addCommand(file, QStringLiteral("actionPrint"), QStringLiteral("&Stampa contenuto...."),
               nullptr);
    addCommand(file, QStringLiteral("actionFavorites"), QStringLiteral("&Preferiti"),
               &TMainForm::ShowFavorites);
    file->addSeparator();
    addCommand(file, QStringLiteral("actionCloseAll"), QStringLiteral("Chiudi tutti gli archivi"),
               &TMainForm::CloseAllArchives);
    // addCommand disabled this item because it has no member command; it is re-enabled and
    // connected straight to close(), so quitting goes through closeEvent like closing the window.
    addCommand(file, QStringLiteral("actionExit"), QStringLiteral("&Esci"), nullptr)
        ->setEnabled(true);
    connect(action(QStringLiteral("actionExit")), &QAction::triggered, this, &QWidget::close);
    connect(file, &QMenu::aboutToShow, this, [this] { adjustFileMenu(); });

    QMenu *edit = m_menus[1];
    addCommand(edit, QStringLiteral("actionCopyToZip"), QStringLiteral("Copia nell'archvio..."),
               &TMainForm::CopySelectionToZip);
    addCommand(edit, QStringLiteral("actionMoveToZip"), QStringLiteral("Sposta nell'archivio..."),
               nullptr)
        ->setVisible(false);
    edit->addSeparator();
    addCommand(edit, QStringLiteral("actionSelectAll"), QStringLiteral("Seleziona tutto"),
               &TMainForm::SelectAllEntries);
    addCommand(edit, QStringLiteral("actionDeselectAll"), QStringLiteral("Deseleziona tutto"),
               &TMainForm::DeselectAllEntries);
    edit->addSeparator();
    addCommand(edit, QStringLiteral("actionConfiguration"), QStringLiteral("Configurazione"),
               &TMainForm::ShowConfiguration);
    connect(edit, &QMenu::aboutToShow, this, [this] { adjustEditMenu(); });

    QMenu *view = m_menus[2];
    QAction *onTop = addCommand(view, QStringLiteral("actionOnTop"),
                                QStringLiteral("Sempre in primo piano"), nullptr);
    onTop->setEnabled(true);
    onTop->setCheckable(true);
    // The new state comes from the setting, not from the action's own check mark. adjustViewMenu
    // re-syncs the marks from the settings every time the menu opens.
    connect(onTop, &QAction::triggered, this, [this] { SetAlwaysOnTop(!m_settings.Main.OntopCB); });
    view->addSeparator();
    QAction *tools = addCommand(view, QStringLiteral("actionToolBar"),
                                QStringLiteral("Barra degli strumenti"), nullptr);
    QAction *status = addCommand(view, QStringLiteral("actionStatusBar"),
                                 QStringLiteral("Barra di stato"), nullptr);
    for (QAction *toggle : {tools, status}) {
        toggle->setEnabled(true);
        toggle->setCheckable(true);
    }
    // The setting is flipped first and the bar follows it, so the setting and the visibility
    // cannot drift apart.
    connect(tools, &QAction::triggered, this, [this] {
        m_settings.Main.ToolCB = !m_settings.Main.ToolCB;
        m_toolBar->setVisible(m_settings.Main.ToolCB);
    });
    connect(status, &QAction::triggered, this, [this] {
        m_settings.Main.StatusCB = !m_settings.Main.StatusCB;
        statusBar()->setVisible(m_settings.Main.StatusCB);
    });
    view->addSeparator();
    // style runs 1 to 3: it picks ViewItems[3 + style - 1], the caption at style - 1, and is the
    // value SetViewStyle receives. For example, style 2 gives "actionList" with caption "Elenco".
    for (int style = 1; style <= 3; ++style) {
        QAction *item =
            addCommand(view, QString::fromLatin1(ViewItems[2 + style]),
                       QStringList{QStringLiteral("Icone grandi"), QStringLiteral("Elenco"),
                                   QStringLiteral("Dettagli")}[style - 1],
                       nullptr);
        item->setEnabled(true);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, style] { SetViewStyle(style); });
    }
    connect(view, &QMenu::aboutToShow, this, [this] { adjustViewMenu(); });

    QMenu *actions = m_menus[3];
    addCommand(actions, QStringLiteral("actionAdd"), QStringLiteral("&Aggiungi file all'archivio"),
               &TMainForm::ShowAddDialog);
    addCommand(actions, QStringLiteral("actionExtract"),
               QStringLiteral("&Estrai file dall'archivio"), &TMainForm::ShowExtractDialog);
    addCommand(actions, QStringLiteral("actionDelete"),
               QStringLiteral("&Cancella file dall'archivio"), &TMainForm::DeleteSelected);
    addCommand(actions, QStringLiteral("actionTest"), QStringLiteral("&Test archivio"),
               &TMainForm::TestArchive);
    actions->addSeparator();
    addCommand(actions, QStringLiteral("actionView"),
               QStringLiteral("Guarda il file con il visualizzatore di Kestra"),
               &TMainForm::ViewSelected);
    actions->addSeparator();
    addCommand(actions, QStringLiteral("actionConvertSfx"), QStringLiteral("Converti SFX in ZIP"),
               &TMainForm::ConvertSfxToZip);
    connect(actions, &QMenu::aboutToShow, this, [this] { adjustActionsMenu(); });

    QMenu *utilities = m_menus[4];
    addCommand(utilities, QStringLiteral("actionConvert"), QStringLiteral("&Converti archivio"),
               nullptr)
        ->setVisible(false);
    addCommand(utilities, QStringLiteral("actionRepair"), QStringLiteral("&Ripara archivio (.ZIP)"),
               &TMainForm::ShowRepairForm);
    addCommand(utilities, QStringLiteral("actionSplit"),
               QStringLiteral("&Dividi archvio come multi-volume"), &TMainForm::ShowWriteSpanForm);
    addCommand(utilities, QStringLiteral("actionJoin"),
               QStringLiteral("Ri&unisci archivio multi-volume"), &TMainForm::ShowReadSpanForm);
    addCommand(utilities, QStringLiteral("actionEncode"), QStringLiteral("Codifica archivio"),
               nullptr)
        ->setVisible(false);
    utilities->addSeparator();
    addCommand(utilities, QStringLiteral("actionInstall"), QStringLiteral("&Installa archivio"),
               &TMainForm::InstallArchive)
        ->setEnabled(false); // the archive window enables it for archives with an installer

    QMenu *help = m_menus[5];
    addCommand(help, QStringLiteral("actionGuide"), QStringLiteral("&Guida in linea"), nullptr);
    addCommand(help, QStringLiteral("actionAbout"), QStringLiteral("Informazioni su &Kestra"),
               &TMainForm::ShowAbout);

    // Two commands that have no menu item but the keys every file manager gives them.
    QAction *closeArchive = new QAction(this);
    closeArchive->setObjectName(QStringLiteral("actionCloseArchive"));
    connect(closeArchive, &QAction::triggered, this, [this] { CloseActiveArchive(); });
    QAction *reload = new QAction(this);
    reload->setObjectName(QStringLiteral("actionReload"));
    connect(reload, &QAction::triggered, this, [this] { ReloadActiveArchive(); });
    addAction(closeArchive);
    addAction(reload);

    // Keys and pictures of the commands.
    struct Decoration
    {
        const char *name;
        QKeySequence keys;
        const char *icon;
    };
    // Each name here must exist, since action() is dereferenced without a check. Theme icons that
    // the desktop theme lacks come back as empty icons.
    const Decoration decorations[] = {
        {"actionNew", QKeySequence::New, "document-new"},
        {"actionOpen", QKeySequence::Open, "document-open"},
        {"actionMail", QKeySequence(), "mail-send"},
        {"actionPrint", QKeySequence(), "document-print"},
        {"actionFavorites", QKeySequence(), "bookmarks"},
        {"actionCloseAll", QKeySequence(), "window-close"},
        {"actionExit", QKeySequence(Qt::CTRL | Qt::Key_Q), "application-exit"},
        {"actionCloseArchive", QKeySequence(Qt::CTRL | Qt::Key_W), "window-close"},
        {"actionReload", QKeySequence(Qt::Key_F5), "view-refresh"},
        {"actionCopyToZip", QKeySequence(), "edit-copy"},
        {"actionSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A), "edit-select-all"},
        {"actionDeselectAll", QKeySequence(), "edit-select-none"},
        {"actionConfiguration", QKeySequence(), "configure"},
        {"actionAdd", QKeySequence(), "list-add"},
        {"actionExtract", QKeySequence(Qt::CTRL | Qt::Key_E), "archive-extract"},
        {"actionDelete", QKeySequence(Qt::Key_Delete), "edit-delete"},
        {"actionTest", QKeySequence(Qt::CTRL | Qt::Key_T), "tools-check-spelling"},
        {"actionView", QKeySequence(), "document-preview"},
        {"actionRepair", QKeySequence(), "tools-wizard"},
        {"actionInstall", QKeySequence(), "run-install"},
        {"actionAbout", QKeySequence(), "help-about"},
    };
    for (const Decoration &decoration : decorations) {
        QAction *item = action(QString::fromLatin1(decoration.name));
        item->setShortcut(decoration.keys);
        item->setIcon(QIcon::fromTheme(QString::fromLatin1(decoration.icon)));
    }
}

// The fixed height of 65 leaves room for the 32-pixel icons with their caption underneath.
void TMainForm::buildToolBar()
{
    m_toolBar = new SkinnedToolBar(QStringLiteral("Toolbar"), this);
    addToolBar(m_toolBar);
    m_toolBar->setObjectName(QStringLiteral("ToolBand"));
    m_toolBar->setMovable(false);
    m_toolBar->setFixedHeight(65);
    m_toolBar->setIconSize(QSize(32, 32));
    // One member command per button, in ToolButtonIndex order, so commands[i] belongs to
    // m_toolButtons[i].
    void (TMainForm::*const commands[])() = {
        &TMainForm::NewArchive,    &TMainForm::OpenArchiveDialog, &TMainForm::ShowFavorites,
        &TMainForm::ShowAddDialog, &TMainForm::ShowExtractDialog, &TMainForm::DeleteSelected,
        &TMainForm::TestArchive,   &TMainForm::ViewSelected,      &TMainForm::ShowConfiguration};
    for (int i = 0; i < ToolButtonCount; ++i) {
        // The separators split the nine buttons into three groups: New/Open/Favorites,
        // Add/Extract/Delete and Test/View/Configure.
        if (i == ToolAdd || i == ToolTest)
            m_toolBar->addSeparator();
        auto *button = new QToolButton(m_toolBar);
        button->setObjectName(QString::fromLatin1(ToolNames[i]));
        button->setText(QString::fromLatin1(ToolCaptions[i]));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setMinimumSize(52, 52);
        m_toolBar->addWidget(button);
        m_toolButtons[i] = button;
        if (const auto command = commands[i])
            connect(button, &QToolButton::clicked, this, [this, command] { (this->*command)(); });
        else
            button->setEnabled(false);
    }
    // MenuButtonPopup keeps a plain click on Open running OpenArchiveDialog, while the arrow opens
    // this drop-down, which fillRecentMenu fills.
    m_openMenu = new QMenu(m_toolButtons[ToolOpen]);
    m_openMenu->setObjectName(QStringLiteral("OpenDropDown"));
    m_toolButtons[ToolOpen]->setMenu(m_openMenu);
    m_toolButtons[ToolOpen]->setPopupMode(QToolButton::MenuButtonPopup);
    // Called only after all nine buttons and the Open drop-down exist.
    buildFavoritesMenu();
}

// The tab bar sits directly above the MDI area with no margins. The stretch factor of 1 gives all
// spare height to the MDI area.
void TMainForm::buildTabStrip()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabs = new QTabBar(central);
    m_tabs->setObjectName(QStringLiteral("ArchiveTabs"));
    m_tabs->setCursor(Qt::PointingHandCursor);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    m_tabs->setDocumentMode(true);
    layout->addWidget(m_tabs);
    m_mdi = new QMdiArea(central);
    m_mdi->setObjectName(QStringLiteral("ArchiveArea"));
    layout->addWidget(m_mdi, 1);
    setCentralWidget(central);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { tabChanged(index); });
}

void TMainForm::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    // Widths in pixels: entry 0 sizes the select/deselect button strip, and entries 1 to 4 size
    // status panels 1 to 4.
    const int widths[] = {33, 170, 150, 140, 50};

    auto *buttons = new QWidget(bar);
    // The extra 12 pixels make room for two 18-pixel buttons next to the 33-pixel base width.
    buttons->setFixedWidth(widths[0] + 12);
    auto *buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(1, 0, 0, 0);
    buttonLayout->setSpacing(0);
    QFont font(QStringLiteral("Arial Black"));
    font.setPointSize(7);
    // The lambda captures font, buttons and buttonLayout by reference. This is sound only because
    // it is called within this function.
    const auto makeButton = [&](const QString &name, const QString &text, bool bold,
                                void (TMainForm::*command)()) {
        auto *button = new QToolButton(buttons);
        button->setObjectName(name);
        button->setText(text);
        QFont buttonFont = font;
        buttonFont.setBold(bold);
        button->setFont(buttonFont);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedSize(18, 18);
        connect(button, &QToolButton::clicked, this, [this, command] { (this->*command)(); });
        buttonLayout->addWidget(button);
        return button;
    };
    m_selectAllButton = makeButton(QStringLiteral("SelectAllButton"), QStringLiteral("+"), false,
                                   &TMainForm::SelectAllEntries);
    m_deselectAllButton = makeButton(QStringLiteral("DeselectAllButton"), QStringLiteral("-"), true,
                                     &TMainForm::DeselectAllEntries);
    bar->addWidget(buttons);

    // Panels start at 1, so m_panels[0] stays null; slot 0 is the button strip, not a label.
    for (int panel = 1; panel < 5; ++panel) {
        m_panels[panel] = new QLabel(bar);
        m_panels[panel]->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
        m_panels[panel]->setFixedWidth(widths[panel]);
        m_panels[panel]->setFrameShape(QFrame::StyledPanel);
        bar->addWidget(m_panels[panel]);
    }
    // The bar the archive window moves while it fills its list, over panel 3.
    auto *progressLayout = new QHBoxLayout(m_panels[3]);
    progressLayout->setContentsMargins(2, 2, 2, 2);
    m_statusProgress = new QProgressBar(m_panels[3]);
    m_statusProgress->setObjectName(QStringLiteral("StatusProgress"));
    m_statusProgress->setTextVisible(false);
    m_statusProgress->setValue(0);
    progressLayout->addWidget(m_statusProgress);
}

// The drop-down is rebuilt each time it opens, so changes to the recent list show up. It is also
// filled once now, so it is never empty before the first opening.
void TMainForm::buildRecentMenu()
{
    connect(m_openMenu, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
    fillRecentMenu();
}

// "Apri archivio", a separator, the recent archives (newest first), then the two list items.
void TMainForm::fillRecentMenu()
{
    // Captions are read from the language file on every fill, which lets ApplyLanguage relabel the
    // drop-down just by calling this again.
    const MainWindowCaptions captions = ReadMainWindowCaptions(languageFile());
    // clear() deletes the actions the menu owns, along with their connections, so repeated fills
    // do not pile up items or handlers.
    m_openMenu->clear();
    QAction *open = m_openMenu->addAction(captions.OpenDropDownItem);
    open->setObjectName(QStringLiteral("recentOpenArchive"));
    connect(open, &QAction::triggered, this, [this] { OpenArchiveDialog(); });
    m_openMenu->addSeparator();
    const QStringList &items = m_recent.items();
    // Walking the list backwards puts the newest first: stored items a, b, c appear as c, b, a.
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        const QString path = *it;
        QAction *entry = m_openMenu->addAction(path);
        entry->setData(path);
        // path is captured by value, so each item opens its own archive even after the loop
        // variable is gone.
        connect(entry, &QAction::triggered, this, [this, path] { OpenRecentArchive(path); });
    }
    m_openMenu->addSeparator();
    QAction *clear = m_openMenu->addAction(captions.RecentFilesItems[0]);
    clear->setObjectName(QStringLiteral("recentClear"));
    // Neither list command rebuilds the menu now; the changed list appears the next time the
    // drop-down opens.
    connect(clear, &QAction::triggered, this, [this] { m_recent.clear(); });
    QAction *obsolete = m_openMenu->addAction(captions.RecentFilesItems[1]);
    obsolete->setObjectName(QStringLiteral("recentRemoveObsolete"));
    connect(obsolete, &QAction::triggered, this, [this] { m_recent.removeObsolete(); });
}

// --- Menus that adjust when opened -----------------------------------------------------------

void TMainForm::adjustFileMenu()
{
    // Mail and print depend only on whether any archive window exists, not on which one is active.
    const bool anyOpen = !archiveWindows().isEmpty();
    action(QStringLiteral("actionMail"))->setEnabled(anyOpen);
    action(QStringLiteral("actionPrint"))->setEnabled(anyOpen);
}

void TMainForm::adjustEditMenu()
{
    TArchForm *window = activeArchiveWindow();
    // Copying needs all four conditions: the directory's archive type is _Zip, an archive is open,
    // an archive window is active and that window has at least one selected row. The hidden move
    // item follows the same state.
    const bool canCopy = m_directory.ArchiveType == _Zip && !OpenArchives.isEmpty() && window &&
                         !window->selectedRows().empty();
    action(QStringLiteral("actionCopyToZip"))->setEnabled(canCopy);
    action(QStringLiteral("actionMoveToZip"))->setEnabled(canCopy);
}

void TMainForm::adjustViewMenu()
{
    // Exactly the style equal to Main.Icon is checked. A value outside 1 to 3 leaves all three
    // unchecked.
    for (int style = 1; style <= 3; ++style)
        action(QString::fromLatin1(ViewItems[2 + style]))
            ->setChecked(m_settings.Main.Icon == style);
    action(QStringLiteral("actionOnTop"))->setChecked(m_settings.Main.OntopCB);
    action(QStringLiteral("actionStatusBar"))->setChecked(m_settings.Main.StatusCB);
    action(QStringLiteral("actionToolBar"))->setChecked(m_settings.Main.ToolCB);
}

void TMainForm::adjustActionsMenu()
{
    // The comparison is case-blind through toUpper, so "Setup.exe" matches. The item shows only
    // while archives are open, so the directory's leftover name cannot show it once all windows
    // are closed.
    const bool isProgram =
        TCakDir2::extensionOf(m_directory.ArchiveName()).toUpper() == QStringLiteral(".EXE");
    action(QStringLiteral("actionConvertSfx"))->setVisible(isProgram && !OpenArchives.isEmpty());
}

// --- Captions, fonts and skin ----------------------------------------------------------------

void TMainForm::ApplyLanguage()
{
    const MainWindowCaptions captions = ReadMainWindowCaptions(languageFile());
    // The tab is renamed only when it is the lone placeholder tab with no archives open, so tabs
    // that name archives keep their titles.
    if (OpenArchives.isEmpty() && m_tabs->count() == 1) {
        // The blocker keeps the tab bar's signals, currentChanged among them, from reaching
        // tabChanged during the rename.
        const QSignalBlocker blocker(m_tabs);
        m_tabs->setTabText(0, captions.PlaceholderTab);
    }
    for (int i = 0; i < ToolButtonCount; ++i)
        m_toolButtons[i]->setText(captions.ToolButtons[i]);
    for (int i = 0; i < 6; ++i)
        m_menus[i]->setTitle(captions.MenuHeadings[i]);
    // The generic lambda pairs names[i] with texts[i]. std::size takes the count from the name
    // array, so each caption list must hold at least that many entries.
    const auto setCaptions = [this](const auto &names, const auto &texts) {
        for (size_t i = 0; i < std::size(names); ++i)
            action(QString::fromLatin1(names[i]))->setText(texts[i]);
    };
    setCaptions(FileItems, captions.FileMenu);
    setCaptions(EditItems, captions.EditMenu);
    setCaptions(ViewItems, captions.ViewMenu);
    setCaptions(ActionItems, captions.ActionsMenu);
    setCaptions(UtilityItems, captions.UtilitiesMenu);
    setCaptions(HelpItems, captions.HelpMenu);
    action(QStringLiteral("actionCloseArchive"))->setText(langText(1114));
    action(QStringLiteral("actionReload"))->setText(langText(1120));
    // This must come after the captions are set, because the tooltips are built from the action
    // texts.
    updateToolTips();
    fillRecentMenu();
    m_progressForm->applyLanguage();
    m_waitForm->applyLanguage();
}

// The toolbar buttons' tooltips name the menu command and its key.
void TMainForm::updateToolTips()
{
    // Parallel to ToolButtonIndex: each button's tooltip comes from the menu command it runs.
    const char *const toolCommands[] = {"actionNew",  "actionOpen",    "actionFavorites",
                                        "actionAdd",  "actionExtract", "actionDelete",
                                        "actionTest", "actionView",    "actionConfiguration"};
    for (int i = 0; i < ToolButtonCount; ++i) {
        const QAction *command = action(QString::fromLatin1(toolCommands[i]));
        // Removing '&' drops the mnemonic marks. The Open button, for example, gets "Apri
        // archivio" followed by its Open shortcut in the platform's native text, such as "
        // (Ctrl+O)".
        QString tip = command->text().remove(QLatin1Char('&'));
        if (!command->shortcut().isEmpty())
            tip +=
                QStringLiteral(" (%1)").arg(command->shortcut().toString(QKeySequence::NativeText));
        m_toolButtons[i]->setToolTip(tip);
    }
}

// Only the family is changed; each button keeps its own size and weight.
void TMainForm::setToolCaptionFont(const QString &family)
{
    for (QToolButton *button : m_toolButtons) {
        QFont font = button->font();
        font.setFamily(family);
        button->setFont(font);
    }
}

void TMainForm::ApplySkin(const QString &skinFile)
{
    // A missing skin file is ignored without a message, and the current icons and background stay.
    if (!QFileInfo::exists(skinFile))
        return;
    SkinRecord skin;
    if (!runGuarded([&] { skin = ReadSkin(skinFile); }))
        return; // a short skin file: reported, not applied
    // If the skin yields fewer images than buttons, the remaining buttons keep their previous
    // icons.
    const std::vector<QImage> images = SkinToolbarImages(skin);
    for (int i = 0; i < ToolButtonCount && i < int(images.size()); ++i)
        m_toolButtons[i]->setIcon(QIcon(QPixmap::fromImage(images[i])));
    // With Main.Background off, an empty pixmap is passed, so any earlier skin background is
    // removed rather than left in place.
    m_toolBar->setBackground(
        m_settings.Main.Background ? QPixmap::fromImage(SkinBackgroundPicture(skin)) : QPixmap());
}
