#pragma once
// The values of "config.ini", named after their keys and grouped by section. Missing keys take
// the defaults below; SaveSettings writes every key in a fixed order.

#include <QDateTime>
#include <QString>

struct OptionsMainSettings
{
    QString Language = QStringLiteral("english.lng");
    QString Skin; // LoadSettings fills in SkinsFolder + "kestra.ksk" when the key is missing
    QString Paint;
    QString LastOpenFolder;
    bool CheckAssociations = true;
    bool SaveWinPos = false;
    QString Font = QStringLiteral("Ms Sans Serif");
    int Icon = 1; // 1 large icons, 2 list, 3 details
    bool ToolCB = true;
    bool StatusCB = true;
    bool OntopCB = false;
    int Start = 1;
    int Add = 1;
    int Extr = 1;
    bool Link = false;
    QString StartDirectory;
    bool Background = true;
    QString AddDirectory;
    bool ShowAlert = true;
    int Mailtype = 0; // 0 the desktop's mail interface, 1 a ".eml" handed to Mailprg
    QString Mailprg;
};

struct OptionsExtractSettings
{
    bool SelRB = false;
    bool AllRB = true;
    bool UpdateRB = false;
    bool OverwriteRB = true;
    bool FolderCB = true;
    bool CheckBox = false;
    QString LastExtract;
};

struct OptionsAddSettings
{
    QString LastAddFolder = QStringLiteral("drives");
    bool HiddenCB = true;
    bool RecurseCB = true;
    bool EncryptCB = false;
    bool DirNameCB = true;
    bool FullRB = false;
    bool RelRB = true;
    int ComboAction = 1; // 0 freshen, 1 add, 2 move
    int FDC = 9;
};

struct DragDropAddSettings
{
    bool HiddenCB = true;
    bool RecurseCB = true;
    bool DirNameCB = true;
    bool FullRB = false;
    bool RelRB = true;
    bool DDForm = true;
};

struct TextViewSettings
{
    QString Font = QStringLiteral("Ms Sans Serif");
    bool WordWrap = false;
};

struct FavoritesSettings
{
    QString Lastpath;
    QString Lastext = QStringLiteral("*.zip");
};

struct ShellSettings
{
    bool Ext1 = true, Ext2 = true, Ext3 = true;
    bool Add1 = true, Add2 = true, Add3 = true, Add4 = true;
};

struct KestraSettings
{
    OptionsMainSettings Main;
    OptionsExtractSettings Extract;
    OptionsAddSettings AddOptions;
    DragDropAddSettings DragDrop;
    TextViewSettings TextView;
    FavoritesSettings Favorites;
    ShellSettings Shell;
};

// Reads configFile ("config.ini"); every missing key takes its default. skinsFolder ends in "/".
KestraSettings LoadSettings(const QString &configFile, const QString &skinsFolder);

// Writes every key into configFile, keeping whatever else the file holds (the window placement).
// "PrgFolder" is programFolder; "LastModified" and "lastdate" are savedAt in the system's short
// formats. Throws EInOutError when the file cannot be written.
void SaveSettings(const KestraSettings &settings, const QString &configFile,
                  const QString &programFolder, const QDateTime &savedAt);
