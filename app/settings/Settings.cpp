/*
 * Maps KestraSettings to the sections of "config.ini" by running the same key walks once with a
 * Reader and once with a Writer. The Reader passes each field's current value as the default, so a
 * missing key leaves the default set in the struct. LoadSettings handles Language and Skin itself
 * and never reads PrgFolder, LastModified or lastdate, which SaveSettings writes ahead of the
 * shared walks before saving the file once.
 */
#include "app/settings/Settings.h"

#include "app/settings/IniFile.h"

#include <QLocale>

namespace {

const QString kMain = QStringLiteral("OPTIONS MAIN");
const QString kExtract = QStringLiteral("OPTIONS EXTRACT");
const QString kAdd = QStringLiteral("OPTIONS ADD");
const QString kDragDrop = QStringLiteral("D&D OPTIONS ADD");
const QString kTextView = QStringLiteral("OPTIONS TEXTVIEW");
const QString kFavorites = QStringLiteral("FAVORITES");
const QString kShell = QStringLiteral("OPTIONS SHELL");

// One reader/writer pair per value type so that LoadSettings and SaveSettings walk the same
// table of keys and cannot drift apart.
struct Reader
{
    // A reference, so the IniFile must outlive the Reader.
    const IniFile &ini;
    void operator()(const QString &section, const char *key, QString &value) const
    {
        // The field's current value is the fallback: with no "Font" key, Font stays "Ms Sans
        // Serif".
        value = ini.readString(section, QLatin1String(key), value);
    }
    void operator()(const QString &section, const char *key, bool &value) const
    {
        value = ini.readBool(section, QLatin1String(key), value);
    }
    void operator()(const QString &section, const char *key, int &value) const
    {
        // The field's type picks the overload, so each key is read as the type its field has.
        value = ini.readInteger(section, QLatin1String(key), value);
    }
};

struct Writer
{
    // Takes values rather than references, so the walks can hand it the fields of a const
    // KestraSettings.
    IniFile &ini;
    void operator()(const QString &section, const char *key, const QString &value) const
    {
        ini.writeString(section, QLatin1String(key), value);
    }
    void operator()(const QString &section, const char *key, bool value) const
    {
        ini.writeBool(section, QLatin1String(key), value);
    }
    void operator()(const QString &section, const char *key, int value) const
    {
        ini.writeInteger(section, QLatin1String(key), value);
    }
};

// Every key after "lastdate" in the order SaveSettings writes them. S is KestraSettings or its
// const form; io is a Reader or a Writer.
template <class S, class IO> void walkMainTail(S &s, const IO &io)
{
    // With a const S, m is a const reference and only the Writer overloads accept its fields; with
    // a non-const S the Reader fills them in place.
    auto &m = s.Main;
    io(kMain, "Paint", m.Paint);
    io(kMain, "LastOpenFolder", m.LastOpenFolder);
    io(kMain, "CheckAssociations", m.CheckAssociations);
    io(kMain, "SaveWinPos", m.SaveWinPos);
    io(kMain, "Font", m.Font);
    io(kMain, "Icon", m.Icon);
    io(kMain, "ToolCB", m.ToolCB);
    io(kMain, "StatusCB", m.StatusCB);
    io(kMain, "OntopCB", m.OntopCB);
    io(kMain, "Start", m.Start);
    io(kMain, "Add", m.Add);
    io(kMain, "Extr", m.Extr);
    io(kMain, "Link", m.Link);
    io(kMain, "StartDirectory", m.StartDirectory);
    io(kMain, "Background", m.Background);
    io(kMain, "AddDirectory", m.AddDirectory);
    io(kMain, "ShowAlert", m.ShowAlert);
    io(kMain, "Mailtype", m.Mailtype);
    io(kMain, "Mailprg", m.Mailprg);
}

// Covers every section after "OPTIONS MAIN"; each call pairs a section, a key and the field it
// loads into or saves from.
template <class S, class IO> void walkOtherSections(S &s, const IO &io)
{
    auto &e = s.Extract;
    io(kExtract, "SelRB", e.SelRB);
    io(kExtract, "AllRB", e.AllRB);
    io(kExtract, "UpdateRB", e.UpdateRB);
    io(kExtract, "OverwriteRB", e.OverwriteRB);
    io(kExtract, "FolderCB", e.FolderCB);
    io(kExtract, "CheckBox", e.CheckBox);
    io(kExtract, "LastExtract", e.LastExtract);

    // "LastAddFolder" goes first and last in its section; the second write replaces the first
    // in place, so the file keeps it as the section's first key.
    auto &a = s.AddOptions;
    io(kAdd, "LastAddFolder", a.LastAddFolder);
    io(kAdd, "HiddenCB", a.HiddenCB);
    io(kAdd, "RecurseCB", a.RecurseCB);
    io(kAdd, "EncryptCB", a.EncryptCB);
    io(kAdd, "DirNameCB", a.DirNameCB);
    io(kAdd, "FullRB", a.FullRB);
    io(kAdd, "RelRB", a.RelRB);
    io(kAdd, "ComboAction", a.ComboAction);
    io(kAdd, "FDC", a.FDC);
    // When loading, this second read of the same key finds the same value and changes nothing.
    io(kAdd, "LastAddFolder", a.LastAddFolder);

    auto &d = s.DragDrop;
    // The same key names as the add options, but in their own section, so the two sets of values
    // stay independent.
    io(kDragDrop, "HiddenCB", d.HiddenCB);
    io(kDragDrop, "RecurseCB", d.RecurseCB);
    io(kDragDrop, "DirNameCB", d.DirNameCB);
    io(kDragDrop, "FullRB", d.FullRB);
    io(kDragDrop, "RelRB", d.RelRB);
    io(kDragDrop, "DDForm", d.DDForm);

    io(kTextView, "Font", s.TextView.Font);
    io(kTextView, "WordWrap", s.TextView.WordWrap);

    io(kFavorites, "Lastpath", s.Favorites.Lastpath);
    io(kFavorites, "Lastext", s.Favorites.Lastext);

    auto &sh = s.Shell;
    io(kShell, "Ext1", sh.Ext1);
    io(kShell, "Ext2", sh.Ext2);
    io(kShell, "Ext3", sh.Ext3);
    io(kShell, "Add1", sh.Add1);
    io(kShell, "Add2", sh.Add2);
    io(kShell, "Add3", sh.Add3);
    io(kShell, "Add4", sh.Add4);
}

} // namespace

KestraSettings LoadSettings(const QString &configFile, const QString &skinsFolder)
{
    const IniFile ini(configFile);
    KestraSettings settings;
    // Set before reading so the Reader uses it as the fallback: skinsFolder "/opt/kestra/skins/"
    // gives "/opt/kestra/skins/kestra.ksk" when "Skin" is missing.
    settings.Main.Skin = skinsFolder + QStringLiteral("kestra.ksk");
    const Reader reader{ini};
    // Read here rather than in walkMainTail because on save these keys sit between "PrgFolder" and
    // the two timestamps, which loading skips.
    reader(kMain, "Language", settings.Main.Language);
    reader(kMain, "Skin", settings.Main.Skin);
    walkMainTail(settings, reader);
    walkOtherSections(settings, reader);
    return settings;
}

void SaveSettings(const KestraSettings &settings, const QString &configFile,
                  const QString &programFolder, const QDateTime &savedAt)
{
    IniFile ini(configFile);
    const Writer writer{ini};
    // The system locale decides the date format, so the same moment can be written differently on
    // different machines; nothing here reads these values back.
    const QLocale locale = QLocale::system();
    writer(kMain, "PrgFolder", programFolder);
    writer(kMain, "Language", settings.Main.Language);
    writer(kMain, "Skin", settings.Main.Skin);
    writer(kMain, "LastModified", locale.toString(savedAt, QLocale::ShortFormat));
    writer(kMain, "lastdate", locale.toString(savedAt.date(), QLocale::ShortFormat));
    walkMainTail(settings, writer);
    walkOtherSections(settings, writer);
    ini.save();
}
