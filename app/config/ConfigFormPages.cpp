// The frame and the eleven pages of the configuration dialog, and the captions they take from
// the language file.

#include "app/config/ConfigForm.h"

#include "app/settings/LanguageFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/Prompts.h"

namespace {

// One row of the page tree, describing how buildFrame creates a node and how SetCaptions labels
// it.
struct NodeRow
{
    // Index into kNodes of the parent node; it must be lower than the row's own index, because
    // buildFrame creates nodes in array order and looks up nodes[parent] while the loop runs.
    int parent; // -1 for a top node
    // Language text number that SetCaptions looks up for the node's text.
    int caption;
    // Icon theme name tried first by themeIcon.
    const char *icon;
    // Standard style icon used when the current icon theme has no icon under that name.
    QStyle::StandardPixmap fallback;
};

// The page tree: a node's position is its page's number.
const NodeRow kNodes[TConfigForm::PageCount] = {
    {-1, 6001, "preferences-system", QStyle::SP_ComputerIcon},
    {0, 6002, "document-preview", QStyle::SP_FileDialogContentsView},
    {0, 6003, "preferences-desktop-locale", QStyle::SP_MessageBoxInformation},
    {-1, 6004, "system-file-manager", QStyle::SP_DirHomeIcon},
    {3, 6005, "document-properties", QStyle::SP_FileLinkIcon},
    {3, 6006, "dialog-question", QStyle::SP_MessageBoxQuestion},
    {-1, 6007, "folder", QStyle::SP_DirIcon},
    {-1, 6008, "preferences-desktop-theme", QStyle::SP_DesktopIcon},
    {-1, 6009, "edit-paste", QStyle::SP_FileDialogDetailedView},
    {-1, 6010, "mail-send", QStyle::SP_DialogSaveButton},
    {-1, 6094, "application-x-addon", QStyle::SP_DriveNetIcon},
};

// Context-menu lines: caption numbers, in the order of Ext1..Ext3, Add1..Add4.
const int kShellCaptions[7] = {6046, 6047, 6048, 6105, 6049, 6050, 6051};

// A language text shown where no mnemonic applies: "&&" is a literal "&", a single "&" marks a
// mnemonic and goes.
QString plainText(QString text)
{
    // "&&" is parked as a control character so the next step cannot strip it. For example, "Save
    // && &Exit" becomes "Save \x01 &Exit", then "Save \x01 Exit", then "Save & Exit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// QIcon::fromTheme returns the fallback when the theme has no icon with this name, so every node
// and the banner get some picture.
QIcon themeIcon(const char *name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}

// Word-wrapped label for the longer explanatory texts. Its caption comes later through numbered
// and SetCaptions, so it is created empty.
QLabel *noteLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    return label;
}

// Sets the object name and hands the widget back, so creation, naming and numbered can nest in one
// expression.
template <class W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Records which language number labels this object, for SetCaptions to apply later. It returns the
// widget unchanged so the call can wrap a constructor. Every call appends, so calling it twice on
// one widget gives it two entries.
template <class W> W *TConfigForm::numbered(W *widget, int number)
{
    m_captions.append({widget, number});
    return widget;
}

// Builds the dialog's frame: banner on top, page tree and page stack in the middle, buttons below.
// It calls the eleven page builders, which fill the member widget pointers. Captions are not set
// here; SetCaptions does that once m_captions is complete.
void TConfigForm::buildFrame()
{
    setObjectName(QStringLiteral("TConfigForm"));
    // Clears the context-help title bar button; the dialog offers no help mode.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The banner: white, with the program's picture and the title in white on a coloured band.
    auto *banner = named(new QFrame(this), "Banner");
    // Without autoFillBackground the frame would not paint its palette's Window colour, and the
    // banner would not come out white.
    banner->setAutoFillBackground(true);
    QPalette white = banner->palette();
    white.setColor(QPalette::Window, Qt::white);
    banner->setPalette(white);
    auto *bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(8, 6, 8, 6);
    auto *bannerPicture = named(new QLabel(banner), "BannerPicture");
    bannerPicture->setPixmap(
        themeIcon("package-x-generic", QStyle::SP_DriveHDIcon).pixmap(QSize(40, 40)));
    m_bannerTitle = named(new QLabel(banner), "BannerTitle");
    QFont titleFont(QStringLiteral("Arial Black"));
    titleFont.setPointSize(14);
    titleFont.setBold(true);
    m_bannerTitle->setFont(titleFont);
    // The gradient band and white text are a style sheet on the title label only; the picture next
    // to it stays on the plain white banner.
    m_bannerTitle->setStyleSheet(QStringLiteral(
        "color: white; padding: 6px 14px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
        "stop:0 #1c4f8c, stop:1 #8fb4e0);"));
    bannerLayout->addWidget(bannerPicture);
    bannerLayout->addWidget(m_bannerTitle, 1);

    m_pageTree = named(new QTreeWidget(this), "PageTree");
    m_pageTree->setHeaderHidden(true);
    m_pageTree->setRootIsDecorated(true);
    m_pageTree->setFixedWidth(225);
    m_pageTree->setIconSize(QSize(16, 16));
    // Value-initialised to null. Each slot is filled in the loop before any later row uses it as a
    // parent.
    QTreeWidgetItem *nodes[PageCount] = {};
    for (int page = 0; page < PageCount; ++page) {
        const NodeRow &row = kNodes[page];
        nodes[page] = row.parent < 0 ? new QTreeWidgetItem(m_pageTree)
                                     : new QTreeWidgetItem(nodes[row.parent]);
        nodes[page]->setIcon(0, themeIcon(row.icon, row.fallback));
        // The page number travels with the node, so pageSelected and SetCaptions can map any node
        // back to its page and kNodes row, whatever its place in the tree.
        nodes[page]->setData(0, Qt::UserRole, page);
    }
    m_pageTree->expandAll();
    // itemClicked covers a click on the node that is already current, which emits no
    // currentItemChanged. currentItemChanged covers keyboard navigation, which emits no click.
    connect(m_pageTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { pageSelected(item); });
    connect(m_pageTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { pageSelected(item); });

    m_pages = named(new QStackedWidget(this), "Pages");
    // The order of these calls gives the stack indices and must follow the Page enum, because a
    // node's page number is used as the stack index. For example, PageSkin is 7, so buildSkinPage
    // must be the eighth widget added.
    m_pages->addWidget(buildGeneralPage());
    m_pages->addWidget(buildViewerPage());
    m_pages->addWidget(buildLanguagePage());
    m_pages->addWidget(buildShellPage());
    m_pages->addWidget(buildAssociationsPage());
    m_pages->addWidget(buildZipCheckPage());
    m_pages->addWidget(buildFoldersPage());
    m_pages->addWidget(buildSkinPage());
    m_pages->addWidget(buildDragDropPage());
    m_pages->addWidget(buildMailPage());
    m_pages->addWidget(buildPluginsPage());

    // The Ok and Annulla texts also come from the language file through numbered, like every other
    // caption.
    m_okButton = numbered(named(new QPushButton(this), "OkButton"), 6013);
    // As the default button, OK is what Enter triggers. The page buttons below turn autoDefault
    // off so they never take this role while they have focus.
    m_okButton->setDefault(true);
    m_cancelButton = numbered(named(new QPushButton(this), "CancelButton"), 6014);
    // A failure in ApplyConfiguration is reported through showError. accept() still runs
    // afterwards, so the dialog closes whether or not the write succeeded.
    connect(m_okButton, &QPushButton::clicked, this, [this] {
        try {
            ApplyConfiguration();
        } catch (const std::exception &error) {
            showError(QString::fromUtf8(error.what()));
        }
        accept();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *middle = new QHBoxLayout;
    middle->addWidget(m_pageTree);
    middle->addWidget(m_pages, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    // No side or top margin, so the banner reaches the dialog's edges. The body layout adds its
    // own 8-pixel side margins.
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(banner);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addLayout(middle, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);
    // Fixed size: the pages are laid out for this space and the dialog cannot be resized.
    setFixedSize(790, 510);
}

// Builds a line edit with a "..." button that opens a folder chooser or a file chooser, depending
// on folder. It returns the edit, which the caller keeps as a member.
QLineEdit *TConfigForm::browseRow(QWidget *parent, QLayout *layout, const char *name, bool folder,
                                  const QString &filter)
{
    auto *row = new QHBoxLayout;
    auto *edit = named(new QLineEdit(parent), name);
    auto *browse = new QToolButton(parent);
    // The button's name is derived from the edit's, e.g. "PaintEdit" gives "PaintEditBrowse".
    browse->setObjectName(QLatin1String(name) + QStringLiteral("Browse"));
    browse->setText(QStringLiteral("..."));
    row->addWidget(edit, 1);
    row->addWidget(browse);
    // Only a box layout takes the row. Every caller in this file passes a QVBoxLayout.
    if (auto *box = qobject_cast<QBoxLayout *>(layout))
        box->addLayout(row);
    // The edit's current text is passed to the chooser as its starting place. A cancelled chooser
    // (no value) or an empty answer leaves the edit unchanged.
    connect(browse, &QToolButton::clicked, this, [this, edit, folder, filter] {
        const std::optional<QString> choice =
            folder ? Prompts::current().chooseFolder(windowTitle(), edit->text())
                   : Prompts::current().openFile(windowTitle(), edit->text(), filter);
        if (choice && !choice->isEmpty())
            edit->setText(*choice);
    });
    return edit;
}

// General page: program options, toolbar font with a live sample, and view style and bar toggles.
QWidget *TConfigForm::buildGeneralPage()
{
    auto *page = named(new QWidget, "GeneralPage");
    auto *layout = new QVBoxLayout(page);

    auto *program = numbered(named(new QGroupBox(page), "ProgramGroup"), 6015);
    auto *programLayout = new QVBoxLayout(program);
    m_saveWinPos = numbered(named(new QCheckBox(program), "SaveWinPosBox"), 6018);
    m_link = numbered(named(new QCheckBox(program), "LinkBox"), 6019);
    programLayout->addWidget(m_saveWinPos);
    programLayout->addWidget(m_link);

    auto *toolbar = numbered(named(new QGroupBox(page), "ToolbarGroup"), 6016);
    auto *toolbarLayout = new QGridLayout(toolbar);
    toolbarLayout->addWidget(numbered(named(new QLabel(toolbar), "FontLabel"), 6020), 0, 0);
    m_font = named(new QComboBox(toolbar), "FontCombo");
    // Families are sorted case-insensitively, so "arial" and "Arial Black" stay together instead
    // of lower-case names falling to the end.
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    m_font->addItems(families);
    toolbarLayout->addWidget(m_font, 0, 1);
    toolbarLayout->addWidget(numbered(named(new QLabel(toolbar), "SampleLabel"), 6021), 1, 0);
    // Numbered like the labels, but SetCaptions puts the language text into a line edit with
    // setText, so the sample shows translated text.
    m_fontSample = numbered(named(new QLineEdit(toolbar), "FontSample"), 6022);
    m_fontSample->setReadOnly(true);
    toolbarLayout->addWidget(m_fontSample, 1, 1);
    // Only the family changes; the sample keeps its size and other font attributes.
    connect(m_font, &QComboBox::currentTextChanged, this, [this](const QString &family) {
        QFont font = m_fontSample->font();
        font.setFamily(family);
        m_fontSample->setFont(font);
    });

    auto *view = numbered(named(new QGroupBox(page), "ViewGroup"), 6017);
    auto *viewLayout = new QGridLayout(view);
    const char *styleNames[3] = {"IconLargeRadio", "IconListRadio", "IconDetailsRadio"};
    for (int i = 0; i < 3; ++i) {
        // The three styles use consecutive caption numbers, 6023, 6024 and 6025, in the order of
        // styleNames.
        m_iconStyles[i] = numbered(named(new QRadioButton(view), styleNames[i]), 6023 + i);
        viewLayout->addWidget(m_iconStyles[i], i, 0);
    }
    m_toolBox = numbered(named(new QCheckBox(view), "ToolBox"), 6026);
    m_statusBox = numbered(named(new QCheckBox(view), "StatusBox"), 6027);
    m_onTopBox = numbered(named(new QCheckBox(view), "OnTopBox"), 6028);
    viewLayout->addWidget(m_toolBox, 0, 1);
    viewLayout->addWidget(m_statusBox, 1, 1);
    viewLayout->addWidget(m_onTopBox, 2, 1);

    layout->addWidget(program);
    layout->addWidget(toolbar);
    layout->addWidget(view);
    layout->addStretch();
    return page;
}

// Viewer page: a sorted list of file masks with an edit and one button for changing the list, an
// alert option, and the path of an external paint program.
QWidget *TConfigForm::buildViewerPage()
{
    auto *page = named(new QWidget, "ViewerPage");
    auto *layout = new QVBoxLayout(page);

    auto *masks = numbered(named(new QGroupBox(page), "MasksGroup"), 6029);
    auto *masksLayout = new QGridLayout(masks);
    m_maskList = named(new QListWidget(masks), "MaskList");
    m_maskList->setSortingEnabled(true);
    // Several masks can be selected at once. The click handler below reacts only when exactly one
    // is selected.
    m_maskList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list spans rows 0 to 2 of column 0. Edit and button stack beside it in column 1, and row
    // 2 of that column stays free.
    masksLayout->addWidget(m_maskList, 0, 0, 3, 1);
    m_maskEdit = named(new QLineEdit(masks), "MaskEdit");
    // Lets TConfigForm::eventFilter see the edit's events.
    m_maskEdit->installEventFilter(this);
    masksLayout->addWidget(m_maskEdit, 0, 1);
    m_maskButton = numbered(named(new QPushButton(masks), "MaskButton"), 6031);
    // Starts disabled and is enabled only by a single-mask click or by non-empty typed text.
    // autoDefault is off, so Enter in the edit reaches returnPressed and does not press a default
    // button.
    m_maskButton->setEnabled(false);
    m_maskButton->setAutoDefault(false);
    masksLayout->addWidget(m_maskButton, 1, 1);
    m_showAlert = numbered(named(new QCheckBox(masks), "ShowAlertBox"), 6032);
    masksLayout->addWidget(m_showAlert, 3, 0, 1, 2);
    masksLayout->addWidget(numbered(noteLabel(masks, "GraphicsNote"), 6033), 4, 0, 1, 2);

    connect(m_maskList, &QListWidget::itemClicked, this, [this] {
        // With two or more masks selected nothing changes, so the button keeps whatever state and
        // text it had.
        if (m_maskList->selectedItems().size() == 1) {
            m_maskButton->setText(GetLangText(languageFile(), 6042));
            m_maskButton->setEnabled(true);
        }
    });
    // Masks are kept in lower case, whatever is typed.
    connect(m_maskEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        // The cursor is saved because setText moves it to the end. For example, typing "*.JPG"
        // with the cursor at 5 gives "*.jpg" with the cursor still at 5. textEdited is not emitted
        // for setText, so this handler does not run again.
        if (text != text.toLower()) {
            const int cursor = m_maskEdit->cursorPosition();
            m_maskEdit->setText(text.toLower());
            m_maskEdit->setCursorPosition(cursor);
        }
        // An empty edit disables the button, whatever a mask click had enabled.
        m_maskButton->setEnabled(!m_maskEdit->text().isEmpty());
    });
    connect(m_maskEdit, &QLineEdit::returnPressed, this, [this] { maskButtonClicked(); });
    connect(m_maskButton, &QPushButton::clicked, this, [this] { maskButtonClicked(); });

    auto *paint = numbered(named(new QGroupBox(page), "PaintGroup"), 6030);
    auto *paintLayout = new QVBoxLayout(paint);
    // Empty filter, so the file chooser offers all files.
    m_paint = browseRow(paint, paintLayout, "PaintEdit", false, QString());

    layout->addWidget(masks, 1);
    layout->addWidget(paint);
    return page;
}

// Language page: the current language in bold, a three-column list of language files, and an
// updates box whose button stays off.
QWidget *TConfigForm::buildLanguagePage()
{
    auto *page = named(new QWidget, "LanguagePage");
    auto *layout = new QVBoxLayout(page);

    auto *language = numbered(named(new QGroupBox(page), "LanguageGroup"), 6034);
    auto *languageLayout = new QVBoxLayout(language);
    auto *currentRow = new QHBoxLayout;
    currentRow->addWidget(numbered(named(new QLabel(language), "CurrentLanguageCaption"), 6039));
    m_currentLanguage = named(new QLabel(language), "CurrentLanguage");
    QFont bold = m_currentLanguage->font();
    bold.setBold(true);
    m_currentLanguage->setFont(bold);
    currentRow->addWidget(m_currentLanguage, 1);
    languageLayout->addLayout(currentRow);
    m_languages = named(new QTreeWidget(language), "LanguageList");
    // The three header texts are set in SetCaptions, not through numbered, since headers are not
    // widgets.
    m_languages->setColumnCount(3);
    m_languages->setRootIsDecorated(false);
    m_languages->setIconSize(QSize(30, 20));
    // Column 0 takes the spare width; the other two keep their own sizes.
    m_languages->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    languageLayout->addWidget(m_languages);
    connect(m_languages, &QTreeWidget::itemClicked, this, [this] { languageClicked(); });

    auto *updates = numbered(named(new QGroupBox(page), "UpdatesGroup"), 6035);
    auto *updatesLayout = new QHBoxLayout(updates);
    updatesLayout->addWidget(numbered(noteLabel(updates, "UpdatesNote"), 6040), 1);
    auto *checkNow = numbered(named(new QPushButton(updates), "CheckNowButton"), 6041);
    checkNow->setEnabled(false); // no place to look for new language files exists
    updatesLayout->addWidget(checkNow);

    layout->addWidget(language, 1);
    layout->addWidget(updates);
    return page;
}

// Shell page: a context-menu switch and seven checkable context-menu lines.
QWidget *TConfigForm::buildShellPage()
{
    auto *page = named(new QWidget, "ShellPage");
    auto *layout = new QVBoxLayout(page);

    auto *shell = numbered(named(new QGroupBox(page), "ShellGroup"), 6043);
    auto *shellLayout = new QVBoxLayout(shell);
    m_shellBox = numbered(named(new QCheckBox(shell), "ShellBox"), 6045);
    shellLayout->addWidget(m_shellBox);
    // clicked fires only on user action, not on setChecked, so loading the settings never marks
    // the dialog as changed. ApplyConfiguration relies on m_changed to decide whether to touch the
    // context menu.
    connect(m_shellBox, &QCheckBox::clicked, this, [this] { m_changed = true; });

    auto *entries = numbered(named(new QGroupBox(page), "ShellEntriesGroup"), 6044);
    auto *entriesLayout = new QVBoxLayout(entries);
    m_shellEntries = named(new QListWidget(entries), "ShellEntries");
    // Seven lines to match kShellCaptions; SetCaptions indexes items 0 to 6 and would go wrong
    // with fewer.
    for (int i = 0; i < 7; ++i) {
        auto *item = new QListWidgetItem(m_shellEntries);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    m_shellEntries->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu lives on the stack and exec blocks until it closes. The request gives a position in
    // viewport coordinates, hence the mapping through viewport().
    connect(m_shellEntries, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(GetLangText(languageFile(), 6054),
                       [this] { setAllLines(m_shellEntries, true); });
        menu.addAction(GetLangText(languageFile(), 6055),
                       [this] { setAllLines(m_shellEntries, false); });
        menu.exec(m_shellEntries->viewport()->mapToGlobal(at));
    });
    entriesLayout->addWidget(m_shellEntries);

    layout->addWidget(shell);
    layout->addWidget(entries, 1);
    return page;
}

// Associations page: a multi-column list of checkable extensions with "all" and "none" buttons, a
// hidden note, and a tip box.
QWidget *TConfigForm::buildAssociationsPage()
{
    auto *page = named(new QWidget, "AssociationsPage");
    auto *layout = new QVBoxLayout(page);

    auto *associations = numbered(named(new QGroupBox(page), "AssociationsGroup"), 6052);
    auto *associationsLayout = new QHBoxLayout(associations);
    m_associations = named(new QListWidget(associations), "AssociationList");
    m_associations->setSortingEnabled(true);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setBold(true);
    m_associations->setFont(fixed);
    // Top-to-bottom flow with wrapping lays the items out in columns of fixed 84x22 cells. Adjust
    // re-flows them when the list is resized.
    m_associations->setFlow(QListView::TopToBottom);
    m_associations->setWrapping(true);
    m_associations->setResizeMode(QListView::Adjust);
    m_associations->setGridSize(QSize(84, 22));
    // Any change to an item's data marks the associations as touched, which applyAssociations
    // depends on.
    connect(m_associations, &QListWidget::itemChanged, this, [this] { m_changed = true; });
    auto *buttons = new QVBoxLayout;
    // These reuse the caption numbers of the shell page's context menu, 6054 and 6055, since they
    // do the same job on another list.
    auto *selectAll = numbered(named(new QPushButton(associations), "SelectAllButton"), 6054);
    auto *removeAll = numbered(named(new QPushButton(associations), "RemoveAllButton"), 6055);
    for (QPushButton *button : {selectAll, removeAll})
        button->setAutoDefault(false);
    connect(selectAll, &QPushButton::clicked, this, [this] { setAllLines(m_associations, true); });
    connect(removeAll, &QPushButton::clicked, this, [this] { setAllLines(m_associations, false); });
    buttons->addWidget(selectAll);
    buttons->addWidget(removeAll);
    buttons->addStretch();
    associationsLayout->addWidget(m_associations, 1);
    associationsLayout->addLayout(buttons);

    // Not in m_captions. SetCaptions sets its text from 6107 directly, and it stays hidden until
    // other code shows it.
    m_dummyNote = named(noteLabel(page, "DummyNote"), "DummyNote");
    m_dummyNote->setVisible(false);

    auto *tip = numbered(named(new QGroupBox(page), "AssociationsTipGroup"), 6053);
    auto *tipLayout = new QVBoxLayout(tip);
    tipLayout->addWidget(numbered(noteLabel(tip, "AssociationsTip"), 6056));

    layout->addWidget(associations, 1);
    layout->addWidget(m_dummyNote);
    layout->addWidget(tip);
    return page;
}

// Zip-check page: an explanation, one checkbox and a tip, all captioned from the language file.
QWidget *TConfigForm::buildZipCheckPage()
{
    auto *page = named(new QWidget, "ZipCheckPage");
    auto *layout = new QVBoxLayout(page);
    auto *zip = numbered(named(new QGroupBox(page), "ZipGroup"), 6057);
    auto *zipLayout = new QVBoxLayout(zip);
    zipLayout->addWidget(numbered(noteLabel(zip, "ZipText"), 6059));
    m_checkAssociations = numbered(named(new QCheckBox(zip), "CheckAssociationsBox"), 6060);
    zipLayout->addWidget(m_checkAssociations);
    auto *tip = numbered(named(new QGroupBox(page), "ZipTipGroup"), 6058);
    auto *tipLayout = new QVBoxLayout(tip);
    tipLayout->addWidget(numbered(noteLabel(tip, "ZipTip"), 6061));
    layout->addWidget(zip);
    layout->addWidget(tip);
    layout->addStretch();
    return page;
}

// Folders page: where the program starts, where adding starts and where extracting goes. The start
// and add groups have three radios each plus a folder row; extract has two radios.
QWidget *TConfigForm::buildFoldersPage()
{
    auto *page = named(new QWidget, "FoldersPage");
    auto *layout = new QVBoxLayout(page);

    auto *start = numbered(named(new QGroupBox(page), "StartGroup"), 6062);
    auto *startLayout = new QVBoxLayout(start);
    const char *startNames[3] = {"StartSystemRadio", "StartLastRadio", "StartChosenRadio"};
    for (int i = 0; i < 3; ++i) {
        // Captions 6065 to 6067 in the order of startNames; the add radios use 6068 to 6070 in the
        // same way.
        m_start[i] = numbered(named(new QRadioButton(start), startNames[i]), 6065 + i);
        startLayout->addWidget(m_start[i]);
    }
    m_startDirectory = browseRow(start, startLayout, "StartDirectoryEdit", true, QString());

    auto *add = numbered(named(new QGroupBox(page), "AddGroup"), 6063);
    auto *addLayout = new QVBoxLayout(add);
    const char *addNames[3] = {"AddOpenRadio", "AddLastRadio", "AddChosenRadio"};
    for (int i = 0; i < 3; ++i) {
        m_add[i] = numbered(named(new QRadioButton(add), addNames[i]), 6068 + i);
        addLayout->addWidget(m_add[i]);
    }
    // With folder set to true, the button opens a folder chooser, not a file chooser.
    m_addDirectory = browseRow(add, addLayout, "AddDirectoryEdit", true, QString());

    auto *extract = numbered(named(new QGroupBox(page), "ExtractGroup"), 6064);
    auto *extractLayout = new QVBoxLayout(extract);
    m_extr[0] = numbered(named(new QRadioButton(extract), "ExtrArchiveRadio"), 6071);
    m_extr[1] = numbered(named(new QRadioButton(extract), "ExtrLastRadio"), 6072);
    extractLayout->addWidget(m_extr[0]);
    extractLayout->addWidget(m_extr[1]);

    layout->addWidget(start);
    layout->addWidget(add);
    layout->addWidget(extract);
    layout->addStretch();
    return page;
}

// Skin page: a fixed-size preview, read-only author, mail and web fields, a background option, and
// the skin chooser with install and remove buttons.
QWidget *TConfigForm::buildSkinPage()
{
    auto *page = named(new QWidget, "SkinPage");
    auto *layout = new QVBoxLayout(page);

    auto *preview = numbered(named(new QGroupBox(page), "PreviewGroup"), 6073);
    auto *previewLayout = new QGridLayout(preview);
    m_skinPreview = named(new QLabel(preview), "SkinPreview");
    m_skinPreview->setFixedSize(300, 65);
    m_skinPreview->setFrameShape(QFrame::StyledPanel);
    previewLayout->addWidget(m_skinPreview, 0, 0, 1, 2);
    // A small local table: each row names a caption label and an edit, with the address of the
    // member pointer the loop fills. This keeps the three rows identical.
    const struct
    {
        const char *label, *edit;
        int number;
        QLineEdit **field;
    } fields[] = {{"AuthorLabel", "SkinAuthor", 6075, &m_skinAuthor},
                  {"MailLabel", "SkinMail", 6076, &m_skinMail},
                  {"WebLabel", "SkinWeb", 6077, &m_skinWeb}};
    // Row 0 holds the preview, so the fields start at row 1. After the loop, row is 4 and the
    // background box takes that row.
    int row = 1;
    for (const auto &field : fields) {
        previewLayout->addWidget(numbered(named(new QLabel(preview), field.label), field.number),
                                 row, 0);
        *field.field = named(new QLineEdit(preview), field.edit);
        (*field.field)->setReadOnly(true);
        previewLayout->addWidget(*field.field, row++, 1);
    }
    m_background = numbered(named(new QCheckBox(preview), "BackgroundBox"), 6078);
    previewLayout->addWidget(m_background, row, 0, 1, 2);
    connect(m_background, &QCheckBox::clicked, this, [this] {
        // With no skins listed there is nothing to preview, so a click on the box only changes its
        // state.
        if (m_skins->count() > 0)
            previewSkin();
    });

    auto *choose = numbered(named(new QGroupBox(page), "ChooseSkinGroup"), 6074);
    auto *chooseLayout = new QHBoxLayout(choose);
    m_skins = named(new QComboBox(choose), "SkinCombo");
    // activated fires only when the user picks an entry, not when code sets the current index, so
    // filling the combo does not trigger skinChosen.
    connect(m_skins, &QComboBox::activated, this, [this] { skinChosen(); });
    auto *install = numbered(named(new QPushButton(choose), "InstallSkinButton"), 6079);
    m_removeSkin = numbered(named(new QPushButton(choose), "RemoveSkinButton"), 6106);
    for (QPushButton *button : {install, m_removeSkin})
        button->setAutoDefault(false);
    connect(install, &QPushButton::clicked, this, [this] { installSkin(); });
    connect(m_removeSkin, &QPushButton::clicked, this, [this] { removeSkin(); });
    chooseLayout->addWidget(m_skins, 1);
    chooseLayout->addWidget(install);
    chooseLayout->addWidget(m_removeSkin);

    layout->addWidget(preview);
    layout->addWidget(choose);
    layout->addStretch();
    return page;
}

// Drag-and-drop page: hidden files, recursion, folder names with a full or relative path choice,
// and a window option.
QWidget *TConfigForm::buildDragDropPage()
{
    auto *page = named(new QWidget, "DragDropPage");
    auto *layout = new QVBoxLayout(page);
    auto *options = numbered(named(new QGroupBox(page), "DragDropGroup"), 6080);
    auto *optionsLayout = new QVBoxLayout(options);
    m_ddHidden = numbered(named(new QCheckBox(options), "DDHiddenBox"), 6082);
    m_ddRecurse = numbered(named(new QCheckBox(options), "DDRecurseBox"), 6083);
    m_ddDirName = numbered(named(new QCheckBox(options), "DDDirNameBox"), 6084);
    m_ddFull = numbered(named(new QRadioButton(options), "DDFullRadio"), 6085);
    m_ddRel = numbered(named(new QRadioButton(options), "DDRelRadio"), 6086);
    optionsLayout->addWidget(m_ddHidden);
    optionsLayout->addWidget(m_ddRecurse);
    optionsLayout->addWidget(m_ddDirName);
    auto *paths = new QHBoxLayout;
    // The indent shows that the two path radios belong to the folder-name box.
    paths->addSpacing(20);
    paths->addWidget(m_ddFull);
    paths->addWidget(m_ddRel);
    paths->addStretch();
    optionsLayout->addLayout(paths);
    // Each state change of the folder-name box enables or disables both path radios. toggled also
    // fires for changes made by code.
    connect(m_ddDirName, &QCheckBox::toggled, this, [this](bool on) {
        m_ddFull->setEnabled(on);
        m_ddRel->setEnabled(on);
    });

    auto *window = numbered(named(new QGroupBox(page), "DragDropWindowGroup"), 6081);
    auto *windowLayout = new QVBoxLayout(window);
    m_ddForm = numbered(named(new QCheckBox(window), "DDFormBox"), 6087);
    windowLayout->addWidget(m_ddForm);

    layout->addWidget(options);
    layout->addWidget(window);
    layout->addStretch();
    return page;
}

// Mail page: system mail program or a chosen one, with a file row for choosing it and explanatory
// notes.
QWidget *TConfigForm::buildMailPage()
{
    auto *page = named(new QWidget, "MailPage");
    auto *layout = new QVBoxLayout(page);
    auto *mail = numbered(named(new QGroupBox(page), "MailGroup"), 6088);
    auto *mailLayout = new QVBoxLayout(mail);
    m_mailSystem = numbered(named(new QRadioButton(mail), "MailSystemRadio"), 6090);
    m_mailChosen = numbered(named(new QRadioButton(mail), "MailChosenRadio"), 6091);
    mailLayout->addWidget(m_mailSystem);
    mailLayout->addWidget(m_mailChosen);
    m_mailprg = browseRow(mail, mailLayout, "MailprgEdit", false, QString());
    mailLayout->addWidget(numbered(noteLabel(mail, "MailNote"), 6092));
    auto *tip = numbered(named(new QGroupBox(page), "MailTipGroup"), 6089);
    auto *tipLayout = new QVBoxLayout(tip);
    tipLayout->addWidget(numbered(noteLabel(tip, "MailTip"), 6093));
    layout->addWidget(mail);
    layout->addWidget(tip);
    layout->addStretch();
    return page;
}

// Plug-ins page: a combo of installed plug-ins with install and remove buttons, and read-only
// details about the entry chosen.
QWidget *TConfigForm::buildPluginsPage()
{
    auto *page = named(new QWidget, "PluginsPage");
    auto *layout = new QVBoxLayout(page);
    auto *list = numbered(named(new QGroupBox(page), "PluginListGroup"), 6095);
    auto *listLayout = new QVBoxLayout(list);
    m_plugins = named(new QComboBox(list), "PluginCombo");
    // Like the skin combo, only a user's choice refreshes the details.
    connect(m_plugins, &QComboBox::activated, this, [this] { showPluginInfo(); });
    auto *buttons = new QHBoxLayout;
    auto *install = numbered(named(new QPushButton(list), "InstallPluginButton"), 6097);
    m_removePlugin = numbered(named(new QPushButton(list), "RemovePluginButton"), 6098);
    for (QPushButton *button : {install, m_removePlugin})
        button->setAutoDefault(false);
    connect(install, &QPushButton::clicked, this, [this] { installPlugin(); });
    connect(m_removePlugin, &QPushButton::clicked, this, [this] { removePlugin(); });
    buttons->addWidget(install);
    buttons->addWidget(m_removePlugin);
    buttons->addStretch();
    listLayout->addWidget(m_plugins);
    listLayout->addLayout(buttons);

    auto *info = numbered(named(new QGroupBox(page), "PluginInfoGroup"), 6096);
    auto *infoLayout = new QGridLayout(info);
    const struct
    {
        const char *caption, *value;
        int number;
        QLabel **label;
    } rows[] = {{"PluginAuthorCaption", "PluginAuthor", 6099, &m_pluginAuthor},
                {"PluginVersionCaption", "PluginVersion", 6100, &m_pluginVersion},
                {"PluginLanguageCaption", "PluginLanguage", 6101, &m_pluginLanguage}};
    // Author, version and language take rows 0 to 2. The description caption takes row 3, and the
    // description edit takes row 4 across both columns.
    int row = 0;
    for (const auto &r : rows) {
        infoLayout->addWidget(numbered(named(new QLabel(info), r.caption), r.number), row, 0);
        *r.label = named(new QLabel(info), r.value);
        infoLayout->addWidget(*r.label, row++, 1);
    }
    infoLayout->addWidget(numbered(named(new QLabel(info), "PluginDescriptionCaption"), 6102),
                          row++, 0, 1, 2);
    m_pluginDescription = named(new QPlainTextEdit(info), "PluginDescription");
    m_pluginDescription->setReadOnly(true);
    infoLayout->addWidget(m_pluginDescription, row, 0, 1, 2);
    // The value column takes the spare width, so long author or version strings do not push the
    // captions.
    infoLayout->setColumnStretch(1, 1);

    layout->addWidget(list);
    layout->addWidget(info, 1);
    return page;
}

// Puts the current language's texts on everything. It relabels everything each time, so it can be
// called again after a language change. Title and banner are set directly; every m_captions entry
// is set according to its widget type; then come the tree nodes, the shell lines, the language
// headers, the hidden note and the mask button.
void TConfigForm::SetCaptions()
{
    const QString file = languageFile();
    setWindowTitle(GetLangText(file, 6011));
    m_bannerTitle->setText(GetLangText(file, 6012));
    // The order of checks matters. QGroupBox is tested first because it is not a QAbstractButton.
    // Buttons, checkboxes and radios keep single "&" as mnemonics, while labels go through
    // plainText so no stray "&" shows.
    for (const auto &[object, number] : std::as_const(m_captions)) {
        const QString text = GetLangText(file, number);
        if (auto *group = qobject_cast<QGroupBox *>(object))
            group->setTitle(text);
        else if (auto *button = qobject_cast<QAbstractButton *>(object))
            button->setText(text);
        else if (auto *label = qobject_cast<QLabel *>(object))
            label->setText(plainText(text));
        else if (auto *edit = qobject_cast<QLineEdit *>(object))
            edit->setText(text);
    }
    // Each node's page number indexes kNodes, so the node texts follow the table however the tree
    // is nested.
    QTreeWidgetItemIterator node(m_pageTree);
    for (; *node; ++node) {
        const int page = (*node)->data(0, Qt::UserRole).toInt();
        (*node)->setText(0, plainText(GetLangText(file, kNodes[page].caption)));
    }
    for (int i = 0; i < 7; ++i)
        m_shellEntries->item(i)->setText(plainText(GetLangText(file, kShellCaptions[i])));
    m_languages->setHeaderLabels(
        {GetLangText(file, 6036), GetLangText(file, 6037), GetLangText(file, 6038)});
    m_dummyNote->setText(GetLangText(file, 6107));
    // The mask button says what it will do.
    if (!m_maskButton->isEnabled() || m_maskEdit->hasFocus())
        m_maskButton->setText(GetLangText(file, 6031));
    else
        m_maskButton->setText(GetLangText(file, 6042));
}
