// The configuration and favorites commands of the main window, and the favorites drop-down of
// the toolbar.

#include "app/shell/MainForm.h"

#include "app/config/ConfigForm.h"
#include "app/config/FavoritesForm.h"
#include "app/settings/LanguageFile.h"

#include <QMenu>
#include <QToolButton>

void TMainForm::ShowConfiguration()
{
    const ConfigFolders folders{ProgramFolder,   SettingsFolder, IconsFolder,
                                LanguagesFolder, SkinsFolder,    PluginsFolder};
    TConfigForm form(m_settings, folders, this);
    // A language chosen in the dialog relabels the main window at once.
    connect(&form, &TConfigForm::LanguageChanged, this, [this] { ApplyLanguage(); });
    form.LoadFromSettings();
    form.exec();
    ApplySettings();
}

void TMainForm::ShowFavorites()
{
    // The archive picked in the window opens once the window has gone.
    QString chosen;
    {
        TFavoritesForm form(
            m_settings.Favorites, LastPassword, SettingsFolder, ProgramFolder, languageFile(),
            [&chosen](const QString &path) { chosen = path; }, this);
        form.exec();
    }
    if (!chosen.isEmpty())
        OpenArchiveWindow(chosen);
}

void TMainForm::buildFavoritesMenu()
{
    QToolButton *button = m_toolButtons[ToolFavorites];
    m_favoritesMenu = new QMenu(button);
    m_favoritesMenu->setObjectName(QStringLiteral("FavoritesDropDown"));
    button->setMenu(m_favoritesMenu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    connect(m_favoritesMenu, &QMenu::aboutToShow, this, [this] {
        TFavoritesForm::FillMenu(
            m_favoritesMenu, SettingsFolder, ProgramFolder,
            [this](const QString &path) { OpenArchiveWindow(path); }, [this] { ShowFavorites(); },
            GetLangText(languageFile(), 9001));
    });
}
