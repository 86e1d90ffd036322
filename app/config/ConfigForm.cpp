/*
 * Runs the options dialog, a tree of pages over a stacked widget, that edits the shared
 * KestraSettings. The constructor builds the widgets, reads the shell box from the registry store
 * and loads the viewer masks once. Language, association, skin and plug-in pages are filled again
 * each time ShowPage shows them. LoadFromSettings copies the settings into the controls, and
 * ApplyConfiguration copies them back. When m_changed is set, it also rewrites file associations
 * and context menus, then saves the settings and masks to files in the settings folder.
 * m_selectedSkin is shared between the skin page and the preview, and m_packageDirectory both
 * filters archive extensions and installs plug-in packages.
 */
#include "app/config/ConfigForm.h"

#include "app/config/ContextMenu.h"
#include "app/config/FileAssociations.h"
#include "app/config/PluginPackages.h"
#include "app/settings/LanguageFile.h"
#include "app/settings/Plugins.h"
#include "app/settings/RecentFiles.h"
#include "app/settings/Skin.h"
#include "engine/CakDir2.h"
#include "engine/KestraError.h"
#include "engine/Utilities.h"
#include "platform/DesktopAssociations.h"
#include "platform/Prompts.h"
#include "platform/RegistryStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>

namespace {

// The key whose presence says that kestra's context-menu entries are installed.
const QString kContextMenuKey = QStringLiteral("*\\shellex\\ContextMenuHandlers\\Kestra_ContMenu");

// Appended to a combo entry's name to make a skin's path, and stripped again by completeBaseName
// when listing.
const QString kSkinSuffix = QStringLiteral(".ksk");

// Only the extension is matched, so no file with the sample name needs to exist. The theme icon
// for the type is tried first, then the type's generic icon, then the style's plain file icon.
QIcon maskIcon(const QString &mask)
{
    // The icon of a file the mask stands for ("*.txt" -> "x.txt").
    const QString sample = QStringLiteral("x") + QString(mask).remove(QLatin1Char('*'));
    const QMimeType type = QMimeDatabase().mimeTypeForFile(sample, QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(),
                                                              QApplication::style()->standardIcon(
                                                                  QStyle::SP_FileIcon)));
}

// Any exception from the store counts as "not installed", so the shell box starts unchecked rather
// than the dialog failing.
bool shellKeyExists()
{
    try {
        return RegistryStore::instance().keyExists(RegistryRoot::ClassesRoot, kContextMenuKey);
    } catch (...) {
        return false;
    }
}

} // namespace

TConfigForm::TConfigForm(KestraSettings &settings, const ConfigFolders &folders, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_folders(folders),
      m_packageDirectory(std::make_unique<TCakDir2>())
{
    // buildFrame creates every widget the following steps dereference, so it has to run first.
    buildFrame();
    // Created: the shell box from the store (unchecked on any error); when it is on, "OK"
    // registers the menus again whatever else happens.
    m_shellBox->setChecked(shellKeyExists());
    if (m_shellBox->isChecked())
        m_changed = true;
    // Masks are read once here, not on page show, so edits stay in the list until
    // ApplyConfiguration saves them.
    fillMaskList(LoadViewerMasks(m_folders.SettingsFolder + QStringLiteral("supported.view")));
    SetCaptions();
    m_pageTree->setCurrentItem(m_pageTree->topLevelItem(0));
    ShowPage(PageGeneral);
}

TConfigForm::~TConfigForm() = default;

// Main.Language holds a bare file name joined to the languages folder, so after languageClicked
// changes it, later captions come from the new file.
QString TConfigForm::languageFile() const
{
    return m_folders.LanguagesFolder + m_settings.Main.Language;
}

void TConfigForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Captions and the bold node are refreshed on each show, so a language chosen while hidden is
    // picked up.
    SetCaptions();
    boldNode(CurrentPage());
    if (QWidget *owner = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        // Centred on the main window, but never partly off the screen.
        if (const QScreen *screen = owner->screen()) {
            const QRect area = screen->availableGeometry();
            // Clamps the centred frame into the screen's free area. Example: area from 0 to 1919
            // wide, frame 400 wide at left 1700, gives min(1700, 1519) = 1519, then max(0, 1519) =
            // 1519.
            frame.moveLeft(
                std::max(area.left(), std::min(frame.left(), area.right() - frame.width())));
            frame.moveTop(
                std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height())));
        }
        move(frame.topLeft());
    }
}

// --- Load and apply ---------------------------------------------------------------------------

void TConfigForm::LoadFromSettings()
{
    const OptionsMainSettings &m = m_settings.Main;
    const ShellSettings &sh = m_settings.Shell;
    // The seven flags follow the order of the seven lines of m_shellEntries, and
    // ApplyConfiguration uses the same order, so the two arrays must change together.
    const bool shellLines[7] = {sh.Ext1, sh.Ext2, sh.Ext3, sh.Add1, sh.Add2, sh.Add3, sh.Add4};
    for (int i = 0; i < 7; ++i)
        m_shellEntries->item(i)->setCheckState(shellLines[i] ? Qt::Checked : Qt::Unchecked);
    // Mailtype 0 selects the system mailer; any other value selects the chosen program.
    m_mailSystem->setChecked(m.Mailtype == 0);
    m_mailChosen->setChecked(m.Mailtype != 0);
    m_mailprg->setText(m.Mailprg);
    // With no editor chosen yet the box offers the desktop's default picture editor.
    m_paint->setText(m.Paint.isEmpty()
                         ? DesktopAssociations::defaultProgramForType(QStringLiteral("image/png"))
                         : m.Paint);

    const DragDropAddSettings &d = m_settings.DragDrop;
    m_ddHidden->setChecked(d.HiddenCB);
    m_ddRecurse->setChecked(d.RecurseCB);
    m_ddDirName->setChecked(d.DirNameCB);
    m_ddFull->setChecked(d.FullRB);
    m_ddRel->setChecked(d.RelRB);
    // The full and relative choices only apply when directory names are added, so they follow
    // DirNameCB.
    m_ddFull->setEnabled(d.DirNameCB);
    m_ddRel->setEnabled(d.DirNameCB);
    m_ddForm->setChecked(d.DDForm);

    m_checkAssociations->setChecked(m.CheckAssociations);
    m_showAlert->setChecked(m.ShowAlert);
    m_saveWinPos->setChecked(m.SaveWinPos);
    m_background->setChecked(m.Background);
    if (m_font->findText(m.Font) < 0)
        m_font->addItem(m.Font); // a font this screen lacks stays the choice until changed
    m_font->setCurrentText(m.Font);
    // The sample label shows the chosen family in its own font.
    QFont sample = m_fontSample->font();
    sample.setFamily(m.Font);
    m_fontSample->setFont(sample);
    // The stored values are 1-based and the radio arrays 0-based: Icon 2 checks m_iconStyles[1],
    // and a value outside 1 to 3 leaves none checked.
    for (int i = 0; i < 3; ++i)
        m_iconStyles[i]->setChecked(m.Icon == i + 1);
    m_toolBox->setChecked(m.ToolCB);
    m_statusBox->setChecked(m.StatusCB);
    m_onTopBox->setChecked(m.OntopCB);
    // Start and Add use three choices each, Extr two, with the same 1-based mapping.
    for (int i = 0; i < 3; ++i) {
        m_start[i]->setChecked(m.Start == i + 1);
        m_add[i]->setChecked(m.Add == i + 1);
    }
    for (int i = 0; i < 2; ++i)
        m_extr[i]->setChecked(m.Extr == i + 1);
    m_startDirectory->setText(m.StartDirectory);
    m_addDirectory->setText(m.AddDirectory);
    m_link->setChecked(m.Link);
    // previewSkin reads m_selectedSkin, so it is set just before.
    m_selectedSkin = m.Skin;
    previewSkin();
}

void TConfigForm::ApplyConfiguration()
{
    OptionsMainSettings &m = m_settings.Main;
    ShellSettings &sh = m_settings.Shell;
    bool *shellLines[7] = {&sh.Ext1, &sh.Ext2, &sh.Ext3, &sh.Add1, &sh.Add2, &sh.Add3, &sh.Add4};
    for (int i = 0; i < 7; ++i)
        *shellLines[i] = m_shellEntries->item(i)->checkState() == Qt::Checked;
    // The menus are files written now, so they are written from the lines just stored.
    if (m_changed) {
        // m_changed is set by the constructor when the shell box starts checked and cleared by
        // fillAssociations once the list mirrors the system.
        applyAssociations();
        if (m_shellBox->isChecked()) {
            ContextMenu::Register(sh, languageFile(), m_folders.ProgramFolder);
            // The key is created after the menus are registered, and its presence is what
            // shellKeyExists reports the next time the dialog opens.
            RegistryStore::instance().createKey(RegistryRoot::ClassesRoot, kContextMenuKey);
        } else {
            ContextMenu::Unregister();
            RegistryStore &store = RegistryStore::instance();
            // The key is deleted only when present.
            if (store.keyExists(RegistryRoot::ClassesRoot, kContextMenuKey))
                store.deleteKey(RegistryRoot::ClassesRoot, kContextMenuKey);
        }
    }

    m.Mailtype = m_mailSystem->isChecked() ? 0 : 1;
    m.Mailprg = m_mailprg->text();
    m.Paint = m_paint->text();
    m.ShowAlert = m_showAlert->isChecked();
    m.SaveWinPos = m_saveWinPos->isChecked();
    m.Font = m_font->currentText();
    // A group with nothing checked keeps its old stored value instead of becoming 0.
    for (int i = 0; i < 3; ++i)
        if (m_iconStyles[i]->isChecked())
            m.Icon = i + 1;
    m.ToolCB = m_toolBox->isChecked();
    m.StatusCB = m_statusBox->isChecked();
    m.OntopCB = m_onTopBox->isChecked();
    for (int i = 0; i < 3; ++i) {
        if (m_start[i]->isChecked())
            m.Start = i + 1;
        if (m_add[i]->isChecked())
            m.Add = i + 1;
    }
    for (int i = 0; i < 2; ++i)
        if (m_extr[i]->isChecked())
            m.Extr = i + 1;
    m.Skin = m_selectedSkin;
    m.StartDirectory = m_startDirectory->text();
    m.AddDirectory = m_addDirectory->text();
    m.Link = m_link->isChecked();
    m.Background = m_background->isChecked();
    m.CheckAssociations = m_checkAssociations->isChecked();
    DragDropAddSettings &d = m_settings.DragDrop;
    d.HiddenCB = m_ddHidden->isChecked();
    d.RecurseCB = m_ddRecurse->isChecked();
    d.DirNameCB = m_ddDirName->isChecked();
    d.FullRB = m_ddFull->isChecked();
    d.RelRB = m_ddRel->isChecked();
    d.DDForm = m_ddForm->isChecked();

    // Saved only after every field above is written, stamped with the current time.
    SaveSettings(m_settings, m_folders.SettingsFolder + QStringLiteral("config.ini"),
                 m_folders.ProgramFolder, QDateTime::currentDateTime());
    QStringList masks;
    for (int i = 0; i < m_maskList->count(); ++i)
        masks << m_maskList->item(i)->text();
    // An emptied list saves the default masks, so the file is never written empty.
    if (masks.isEmpty())
        masks = DefaultViewerMasks();
    SaveViewerMasks(m_folders.SettingsFolder + QStringLiteral("supported.view"), masks);
}

// Checked lines are associated, unchecked ones given up when they are ours; a line that fails
// is skipped. The suite's own package files go to dummy when it is there.
void TConfigForm::applyAssociations()
{
    const QString kestra = FileAssociations::kestraProgram(m_folders.ProgramFolder);
    for (int i = 0; i < m_associations->count(); ++i) {
        const QListWidgetItem *line = m_associations->item(i);
        // The extension is lower-cased, and the icon path is built from it: "zip" uses IconsFolder
        // + "_zip.ico".
        const QString ext = line->text().toLower();
        try {
            if (line->checkState() == Qt::Checked)
                FileAssociations::associate(ext, kestra,
                                            m_folders.IconsFolder + QLatin1Char('_') + ext +
                                                QStringLiteral(".ico"));
            else
                FileAssociations::dissociate(ext);
        } catch (const KestraError &) {
        }
    }
    // The list has lines only after the associations page was filled; the program's own data files
    // are then handed to the dummy program if that file exists.
    if (m_associations->count() > 0 &&
        QFileInfo(FileAssociations::dummyProgram(m_folders.ProgramFolder)).isFile())
        FileAssociations::associateOwnDataFiles(m_folders.ProgramFolder, m_folders.IconsFolder);
    // The desktop is told once, after all lines are written.
    FileAssociations::notifyShell();
}

// --- Page tree --------------------------------------------------------------------------------

int TConfigForm::CurrentPage() const
{
    return m_pages->currentIndex();
}

void TConfigForm::ShowPage(int page)
{
    // Out-of-range page numbers are ignored.
    if (page < 0 || page >= PageCount)
        return;
    // When the tree's current node is not the node for this page, it is made current and the
    // method returns; pageSelected then calls ShowPage again, the node is now current, the loop
    // finds nothing to change, and the page is shown.
    QTreeWidgetItemIterator node(m_pageTree);
    for (; *node; ++node)
        if ((*node)->data(0, Qt::UserRole).toInt() == page && m_pageTree->currentItem() != *node) {
            m_pageTree->setCurrentItem(*node); // comes back here through pageSelected
            return;
        }
    m_pages->setCurrentIndex(page);
    boldNode(page);
    // Each of these pages is rebuilt every time it is shown, so it reflects the disk and the
    // desktop at that moment.
    switch (page) {
    case PageLanguage:
        fillLanguages();
        break;
    case PageAssociations:
        fillAssociations();
        break;
    case PageSkin:
        fillSkins();
        break;
    case PagePlugins:
        clearPluginInfo();
        fillPlugins();
        if (m_plugins->count() > 0)
            m_plugins->setCurrentIndex(0);
        showPluginInfo();
        break;
    default:
        break;
    }
}

void TConfigForm::pageSelected(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const int page = item->data(0, Qt::UserRole).toInt();
    // Re-shows the same page when its widget is not yet visible, as before the dialog first
    // appears.
    if (page != m_pages->currentIndex() || !m_pages->currentWidget()->isVisible())
        ShowPage(page);
}

void TConfigForm::boldNode(int page)
{
    QTreeWidgetItemIterator node(m_pageTree);
    for (; *node; ++node) {
        // Each node gets the tree's own font, bold only where its page number matches, so the
        // previous bold node is cleared in the same pass.
        QFont font = m_pageTree->font();
        font.setBold((*node)->data(0, Qt::UserRole).toInt() == page);
        (*node)->setFont(0, font);
    }
}

void TConfigForm::setAllLines(QListWidget *list, bool checked)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TConfigForm::showError(const QString &text)
{
    Prompts::current().messageBox(windowTitle(), text, Prompts::Icon::Error, {Prompts::Button::Ok});
}

// --- Viewer masks -----------------------------------------------------------------------------

void TConfigForm::fillMaskList(const QStringList &masks)
{
    // Clears first, so calling it again replaces the list instead of appending.
    m_maskList->clear();
    for (const QString &mask : masks)
        new QListWidgetItem(maskIcon(mask), mask, m_maskList);
}

bool TConfigForm::eventFilter(QObject *watched, QEvent *event)
{
    // Focus entering the mask edit resets the button's caption and enables it only when there is
    // text to add; the base filter's result is returned, so the event is not swallowed.
    if (watched == m_maskEdit && event->type() == QEvent::FocusIn) {
        m_maskButton->setText(GetLangText(languageFile(), 6031));
        m_maskButton->setEnabled(!m_maskEdit->text().isEmpty());
    }
    return QDialog::eventFilter(watched, event);
}

void TConfigForm::maskButtonClicked()
{
    // With text, the mask is lower-cased and given "*." when it lacks it: "TXT" becomes "*.txt",
    // "a.txt" becomes "*.a.txt"; an exact duplicate is not added again. With an empty edit the
    // button removes the selected masks, since deleting an item takes it out of the list.
    QString text = m_maskEdit->text().toLower();
    if (!text.isEmpty()) {
        if (!text.startsWith(QStringLiteral("*.")))
            text.prepend(QStringLiteral("*."));
        if (m_maskList->findItems(text, Qt::MatchExactly).isEmpty())
            new QListWidgetItem(maskIcon(text), text, m_maskList);
    } else {
        qDeleteAll(m_maskList->selectedItems());
    }
    m_maskEdit->clear();
    m_maskEdit->setFocus();
    // The button stays disabled until focus returns to the edit through eventFilter.
    m_maskButton->setText(GetLangText(languageFile(), 6031));
    m_maskButton->setEnabled(false);
}

// --- Languages --------------------------------------------------------------------------------

void TConfigForm::fillLanguages()
{
    m_languages->clear();
    for (const LanguageInfo &info : ListLanguages(m_folders.LanguagesFolder)) {
        // Each row shows name, version and author; the flag is set only when its picture file
        // loads.
        auto *line = new QTreeWidgetItem(m_languages, {info.Name, info.Version, info.Author});
        const QPixmap flag(info.FlagFile);
        if (!flag.isNull())
            line->setIcon(0, QIcon(flag));
    }
    // Only the base name is shown, without the ".lng" suffix.
    m_currentLanguage->setText(QFileInfo(m_settings.Main.Language).completeBaseName());
}

void TConfigForm::languageClicked()
{
    const QTreeWidgetItem *line = m_languages->currentItem();
    if (!line)
        return;
    // The row's name plus ".lng" becomes the file name that languageFile appends to the languages
    // folder.
    m_settings.Main.Language = line->text(0) + QStringLiteral(".lng");
    m_currentLanguage->setText(line->text(0));
    SetCaptions();
    boldNode(PageLanguage);
    emit LanguageChanged();
}

// --- Associations -----------------------------------------------------------------------------

void TConfigForm::fillAssociations()
{
    // Blocking the list's signals while rebuilding keeps the check states set here from emitting
    // itemChanged.
    const QSignalBlocker blocker(m_associations);
    m_associations->clear();
    const QIcon picture = QIcon::fromTheme(QStringLiteral("package-x-generic"),
                                           style()->standardIcon(QStyle::SP_FileIcon));
    for (const QString &ext : FileAssociations::archiveExtensions()) {
        // Only extensions for which the package directory says it can list a sample "x.<ext>" are
        // offered.
        if (!m_packageDirectory->CanHandle(QStringLiteral("x.") + ext, _OpList))
            continue;
        auto *line = new QListWidgetItem(picture, ext, m_associations);
        line->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Each line starts checked when the extension already belongs to this program.
        line->setCheckState(FileAssociations::isAssociatedWithThisProgram(ext) ? Qt::Checked
                                                                               : Qt::Unchecked);
    }
    // The list now mirrors the system, so nothing is pending to apply.
    m_changed = false;
    // Skin and plug-in package files open with dummy; without it they are left alone.
    m_dummyNote->setVisible(
        !QFileInfo(FileAssociations::dummyProgram(m_folders.ProgramFolder)).isFile());
}

// --- Skins ------------------------------------------------------------------------------------

void TConfigForm::fillSkins()
{
    m_skins->clear();
    // Names are sorted case-insensitively and shown without the suffix.
    for (const QString &file : QDir(m_folders.SkinsFolder)
                                   .entryList({QStringLiteral("*") + kSkinSuffix}, QDir::Files,
                                              QDir::Name | QDir::IgnoreCase))
        m_skins->addItem(QFileInfo(file).completeBaseName());
    // A configured skin not in the folder gives findText -1, leaving no entry selected.
    m_skins->setCurrentIndex(m_skins->findText(QFileInfo(m_settings.Main.Skin).completeBaseName()));
    m_removeSkin->setEnabled(m_skins->count() > 0);
}

void TConfigForm::skinChosen()
{
    // Rebuilds the full path from the shown name, the reverse of fillSkins.
    m_selectedSkin = m_folders.SkinsFolder + m_skins->currentText() + kSkinSuffix;
    previewSkin();
}

// The preview band: seven toolbar pictures (separators after the third and the sixth) over the
// skin's background when the box is on, and the skin's three texts.
void TConfigForm::previewSkin()
{
    // The band is filled with the button colour first, and the three texts cleared, so a missing
    // or unreadable skin leaves a plain band with empty texts.
    QPixmap band(SkinRecord::BackgroundWidth, SkinRecord::BackgroundHeight);
    band.fill(palette().color(QPalette::Button));
    m_skinAuthor->clear();
    m_skinMail->clear();
    m_skinWeb->clear();
    if (QFileInfo(m_selectedSkin).isFile()) {
        try {
            const SkinRecord skin = ReadSkin(m_selectedSkin);
            QPainter painter(&band);
            if (m_background->isChecked())
                painter.drawImage(0, 0, SkinBackgroundPicture(skin));
            const std::vector<QImage> images = SkinToolbarImages(skin);
            // Pictures are 40 pixels apart, drawn 4 in from x: the first three land at 8, 48 and
            // 88, x reaches 124, the separator is drawn at 125 and x moves to 128, so the fourth
            // lands at 132.
            int x = 4;
            // At most seven pictures, fewer if the skin yields fewer.
            for (int i = 0; i < 7 && i < int(images.size()); ++i) {
                painter.drawImage(x + 4, 8, images[i]);
                x += 40;
                if (i == 2 || i == 5) {
                    painter.setPen(palette().color(QPalette::Mid));
                    painter.drawLine(x + 1, 6, x + 1, 58);
                    x += 4;
                }
            }
            m_skinAuthor->setText(skin.AuthorName);
            m_skinMail->setText(skin.AuthorMail);
            m_skinWeb->setText(skin.AuthorWeb);
        } catch (const KestraError &error) {
            // A read error is reported, and whatever was painted so far is still shown below.
            showError(error.message());
        }
    }
    m_skinPreview->setPixmap(band);
}

void TConfigForm::installSkin()
{
    const std::optional<QString> chosen = Prompts::current().openFile(
        GetLangText(languageFile(), 6079), QString(), QStringLiteral("Skin File (*.ksk)"));
    // A cancelled or empty choice does nothing.
    if (!chosen || chosen->isEmpty())
        return;
    const QString name = QFileInfo(*chosen).fileName();
    const QString target = m_folders.SkinsFolder + name;
    try {
        // Only a whole, well-formed record is installed.
        QFile source(*chosen);
        if (!source.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Cannot open file \"%1\"").arg(*chosen));
        const QByteArray bytes = source.readAll();
        // Any size other than the record's fixed size is refused before anything is written.
        if (bytes.size() != SkinRecord::Size)
            throw EInOutError(QStringLiteral("\"%1\" is not a skin: a skin file holds exactly "
                                             "%2 bytes, this one %3.")
                                  .arg(name)
                                  .arg(SkinRecord::Size)
                                  .arg(bytes.size()));
        const SkinRecord skin = SkinRecord::fromBytes(bytes);
        ForceFolder(m_folders.SkinsFolder);
        // The record goes to a ".part" file first; the old target is removed because QFile::rename
        // does not overwrite, and a failed rename removes the partial file.
        const QString part = target + QStringLiteral(".part");
        WriteSkin(part, skin);
        QFile::remove(target);
        if (!QFile::rename(part, target)) {
            QFile::remove(part);
            throw EInOutError(QStringLiteral("Cannot write \"%1\"").arg(target));
        }
    } catch (const KestraError &error) {
        showError(error.message());
        // On error the list and preview stay as they were.
        return;
    }
    // The list is refreshed, the new skin selected and made the one to preview and save.
    fillSkins();
    m_skins->setCurrentIndex(m_skins->findText(QFileInfo(name).completeBaseName()));
    m_selectedSkin = target;
    previewSkin();
}

void TConfigForm::removeSkin()
{
    if (m_skins->count() == 0 || m_skins->currentIndex() < 0)
        return;
    // The file for the shown name is deleted straight away, without asking.
    QFile::remove(m_folders.SkinsFolder + m_skins->currentText() + kSkinSuffix);
    fillSkins();
    m_skins->setCurrentIndex(m_skins->findText(QStringLiteral("kestra")));
    // With "kestra" itself gone no skin is selected; the built-in one returns at the next start.
    m_selectedSkin = m_skins->currentIndex() < 0
                         ? QString()
                         : m_folders.SkinsFolder + m_skins->currentText() + kSkinSuffix;
    previewSkin();
}

// --- Plug-ins ---------------------------------------------------------------------------------

void TConfigForm::fillPlugins()
{
    // Remove is enabled only while there is something to remove.
    m_plugins->clear();
    m_plugins->addItems(PluginPackages::InstalledPlugins(m_folders.PluginsFolder));
    m_removePlugin->setEnabled(m_plugins->count() > 0);
}

void TConfigForm::clearPluginInfo()
{
    m_pluginAuthor->clear();
    m_pluginVersion->clear();
    m_pluginLanguage->clear();
    // The description shows a placeholder rather than staying blank.
    m_pluginDescription->setPlainText(QStringLiteral("<--->"));
}

void TConfigForm::showPluginInfo()
{
    m_removePlugin->setEnabled(m_plugins->count() > 0);
    if (m_plugins->count() == 0 || m_plugins->currentIndex() < 0)
        return;
    // The library path is the plug-ins folder plus the shown name plus ".so".
    const QString library =
        m_folders.PluginsFolder + m_plugins->currentText() + QStringLiteral(".so");
    // All four values are read before any label is set, so a failure part-way leaves no mix of old
    // and new; the catch clears the fields and reports the error.
    try {
        const QString author = GetPluginInfo(library, PluginAuthor);
        const QString version = GetPluginInfo(library, PluginVersion);
        const QString language = GetPluginInfo(library, PluginLanguage);
        const QString description = GetPluginInfo(library, PluginDescription);
        m_pluginAuthor->setText(author);
        m_pluginVersion->setText(version);
        m_pluginLanguage->setText(language);
        m_pluginDescription->setPlainText(description);
    } catch (const KestraError &error) {
        clearPluginInfo();
        showError(error.message());
    }
}

void TConfigForm::installPlugin()
{
    const std::optional<QString> package =
        Prompts::current().openFile(GetLangText(languageFile(), 6097), QString(),
                                    QStringLiteral("Kestra plug-ins ( *.kpg) (*.kpg)"));
    if (!package || package->isEmpty())
        return;
    // An information message is shown before installing starts.
    Prompts::current().messageBox(GetLangText(languageFile(), 6103),
                                  GetLangText(languageFile(), 6104), Prompts::Icon::Information,
                                  {Prompts::Button::Ok});
    const PluginPackages::InstallResult result =
        PluginPackages::Install(*m_packageDirectory, *package, m_folders.PluginsFolder,
                                m_folders.SettingsFolder + QStringLiteral("installed_plugins.ini"));
    // On failure the error is shown, but the list is refreshed either way and its first entry
    // selected.
    if (!result.Installed)
        showError(result.Error);
    clearPluginInfo();
    fillPlugins();
    if (m_plugins->count() > 0)
        m_plugins->setCurrentIndex(0);
    showPluginInfo();
}

void TConfigForm::removePlugin()
{
    if (m_plugins->count() == 0 || m_plugins->currentIndex() < 0)
        return;
    // Removes the named plug-in from the folder and from the installed-plug-ins record, then the
    // list is rebuilt as after an install.
    PluginPackages::Uninstall(m_plugins->currentText(), m_folders.PluginsFolder,
                              m_folders.SettingsFolder + QStringLiteral("installed_plugins.ini"));
    clearPluginInfo();
    fillPlugins();
    if (m_plugins->count() > 0)
        m_plugins->setCurrentIndex(0);
    showPluginInfo();
}
