/*
 * Reads language files through IniFile: numbered texts from "K3Lng", decoded by DecodeLangValue,
 * plus the INFO entries and a flag picture path. Each GetLangText call reloads the file, so
 * ReadMainWindowCaptions reads it once per caption.
 */
#include "app/settings/LanguageFile.h"

#include "app/settings/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kTexts = QStringLiteral("K3Lng");
const QString kInfo = QStringLiteral("INFO");
// Characters after a line-break quote that belong to the marker, not to the text.
constexpr int kMarkerTail = 7;

template <std::size_t N> void fill(std::array<QString, N> &target, const QString &file, int first)
{
    for (std::size_t i = 0; i < N; ++i)
        target[i] = GetLangText(file, first + int(i));
}
} // namespace

QString DecodeLangValue(const QString &raw)
{
    if (!raw.contains(QLatin1Char('"')))
        return raw;
    QString value = raw;
    QString result;
    while (!value.isEmpty()) {
        // Each pass takes the text before the next quote as a line; "Open", a quote, seven marker
        // characters, then "File" gives "Open\r\nFile".
        const qsizetype quote = value.indexOf(QLatin1Char('"'));
        if (quote < 0) {
            result += value;
            break;
        }
        result += value.left(quote) + QStringLiteral("\r\n");
        // QString::remove stops at the end, so a quote with fewer than seven characters after it
        // still ends the loop, and the result ends in CR LF.
        value.remove(0, quote + 1 + kMarkerTail);
    }
    return result;
}

QString GetLangText(const QString &languageFile, int number)
{
    const IniFile ini(languageFile);
    return DecodeLangValue(
        ini.readString(kTexts, QString::number(number), QStringLiteral("Error")));
}

LanguageInfo ReadLanguageInfo(const QString &languageFile)
{
    const IniFile ini(languageFile);
    const QFileInfo info(languageFile);
    const QString dash = QStringLiteral("-");
    return {info.completeBaseName(), ini.readString(kInfo, QStringLiteral("Version"), dash),
            ini.readString(kInfo, QStringLiteral("Author"), dash),
            info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".bmp")};
}

QList<LanguageInfo> ListLanguages(const QString &folder)
{
    QList<LanguageInfo> result;
    const QDir dir(folder);
    for (const QString &name :
         dir.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden, QDir::Name))
        result << ReadLanguageInfo(dir.filePath(name));
    return result;
}

MainWindowCaptions ReadMainWindowCaptions(const QString &languageFile)
{
    MainWindowCaptions c;
    c.PlaceholderTab = GetLangText(languageFile, 1044);
    fill(c.ToolButtons, languageFile, 1045);
    fill(c.MenuHeadings, languageFile, 1054);
    fill(c.FileMenu, languageFile, 1060);
    fill(c.EditMenu, languageFile, 1067);
    fill(c.ViewMenu, languageFile, 1072);
    fill(c.ActionsMenu, languageFile, 1078);
    fill(c.UtilitiesMenu, languageFile, 1084);
    fill(c.HelpMenu, languageFile, 1090);
    fill(c.RecentFilesItems, languageFile, 1092);
    c.OpenDropDownItem = GetLangText(languageFile, 1094);
    return c;
}
