#pragma once
// TConfigForm: the configuration dialog. A banner, a page tree on the left and one page on the
// right, "OK" and "Annulla" below. The main window makes one for each use, fills it from the
// settings (LoadFromSettings), shows it modally and applies the settings to itself afterwards,
// whatever button closed it. "OK" runs ApplyConfiguration: associations and context menu when
// they were touched, every value back into the settings, then config.ini and supported.view.
// The language choice and installing or removing skins and plug-ins act at once, without "OK".

#include "app/settings/Settings.h"

#include <QDialog>
#include <QList>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TCakDir2;

// The folders the dialog works in (each ending in "/").
struct ConfigFolders
{
    QString ProgramFolder, SettingsFolder, IconsFolder, LanguagesFolder, SkinsFolder, PluginsFolder;
};

class TConfigForm : public QDialog
{
    Q_OBJECT
public:
    enum Page {
        PageGeneral,
        PageViewer,
        PageLanguage,
        PageShell,
        PageAssociations,
        PageZipCheck,
        PageFolders,
        PageSkin,
        PageDragDrop,
        PageMail,
        PagePlugins,
        PageCount
    };

    TConfigForm(KestraSettings &settings, const ConfigFolders &folders, QWidget *parent = nullptr);
    ~TConfigForm() override;

    // Fills every control from the settings.
    void LoadFromSettings();
    // "OK": associations and context menu when touched, values back into the settings, then
    // config.ini and supported.view. Throws KestraError when a file cannot be written.
    void ApplyConfiguration();

    void ShowPage(int page);
    int CurrentPage() const;
    // The skin the dialog will store as "Skin".
    QString SelectedSkin() const { return m_selectedSkin; }
    QString languageFile() const;

signals:
    // The "Language" setting changed; the dialog has already relabelled itself.
    void LanguageChanged();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Construction, in ConfigFormPages.cpp.
    void buildFrame();
    QWidget *buildGeneralPage();
    QWidget *buildViewerPage();
    QWidget *buildLanguagePage();
    QWidget *buildShellPage();
    QWidget *buildAssociationsPage();
    QWidget *buildZipCheckPage();
    QWidget *buildFoldersPage();
    QWidget *buildSkinPage();
    QWidget *buildDragDropPage();
    QWidget *buildMailPage();
    QWidget *buildPluginsPage();
    // Remembers which language number labels a control; SetCaptions sets them all.
    template <class W> W *numbered(W *widget, int number);
    QLineEdit *browseRow(QWidget *parent, QLayout *layout, const char *name, bool folder,
                         const QString &filter);
    void SetCaptions();

    // Pages, in ConfigForm.cpp.
    void pageSelected(QTreeWidgetItem *item);
    void boldNode(int page);
    void fillMaskList(const QStringList &masks);
    void maskButtonClicked();
    void fillLanguages();
    void languageClicked();
    void fillAssociations();
    void setAllLines(QListWidget *list, bool checked);
    void fillSkins();
    void skinChosen();
    void previewSkin();
    void installSkin();
    void removeSkin();
    void fillPlugins();
    void showPluginInfo();
    void clearPluginInfo();
    void installPlugin();
    void removePlugin();
    void applyAssociations();
    void showError(const QString &text);

    KestraSettings &m_settings;
    ConfigFolders m_folders;
    QString m_selectedSkin;
    bool m_changed = false;
    std::unique_ptr<TCakDir2>
        m_packageDirectory; // unpacks plug-in packages; answers which kinds list
    QList<QPair<QObject *, int>> m_captions;

    QLabel *m_bannerTitle = nullptr;
    QTreeWidget *m_pageTree = nullptr;
    QStackedWidget *m_pages = nullptr;
    QPushButton *m_okButton = nullptr, *m_cancelButton = nullptr;

    // Page 0
    QCheckBox *m_saveWinPos = nullptr, *m_link = nullptr;
    QComboBox *m_font = nullptr;
    QLineEdit *m_fontSample = nullptr;
    QRadioButton *m_iconStyles[3] = {};
    QCheckBox *m_toolBox = nullptr, *m_statusBox = nullptr, *m_onTopBox = nullptr;
    // Page 1
    QListWidget *m_maskList = nullptr;
    QLineEdit *m_maskEdit = nullptr;
    QPushButton *m_maskButton = nullptr;
    QCheckBox *m_showAlert = nullptr;
    QLineEdit *m_paint = nullptr;
    // Page 2
    QLabel *m_currentLanguage = nullptr;
    QTreeWidget *m_languages = nullptr;
    // Page 3
    QCheckBox *m_shellBox = nullptr;
    QListWidget *m_shellEntries = nullptr;
    // Page 4
    QListWidget *m_associations = nullptr;
    QLabel *m_dummyNote = nullptr;
    // Page 5
    QCheckBox *m_checkAssociations = nullptr;
    // Page 6
    QRadioButton *m_start[3] = {}, *m_add[3] = {}, *m_extr[2] = {};
    QLineEdit *m_startDirectory = nullptr, *m_addDirectory = nullptr;
    // Page 7
    QLabel *m_skinPreview = nullptr;
    QLineEdit *m_skinAuthor = nullptr, *m_skinMail = nullptr, *m_skinWeb = nullptr;
    QCheckBox *m_background = nullptr;
    QComboBox *m_skins = nullptr;
    QPushButton *m_removeSkin = nullptr;
    // Page 8
    QCheckBox *m_ddHidden = nullptr, *m_ddRecurse = nullptr, *m_ddDirName = nullptr,
              *m_ddForm = nullptr;
    QRadioButton *m_ddFull = nullptr, *m_ddRel = nullptr;
    // Page 9
    QRadioButton *m_mailSystem = nullptr, *m_mailChosen = nullptr;
    QLineEdit *m_mailprg = nullptr;
    // Page 10
    QComboBox *m_plugins = nullptr;
    QPushButton *m_removePlugin = nullptr;
    QLabel *m_pluginAuthor = nullptr, *m_pluginVersion = nullptr, *m_pluginLanguage = nullptr;
    QPlainTextEdit *m_pluginDescription = nullptr;
};
