#pragma once
// Language files: INI files named after their language ("italiano.lng") whose section "K3Lng"
// maps text numbers to user-interface texts, with "Version" and "Author" in section "INFO".

#include <QString>
#include <QStringList>
#include <array>

// The text of number in languageFile (a full path), read anew on every call; "Error" when the
// file or the number is missing. A double quote in the value ends a line: the quote and the
// seven characters after it are dropped and the line is ended with CR LF.
QString GetLangText(const QString &languageFile, int number);

// The line-break rule of GetLangText applied to a raw value. A tail after the last quote that
// holds no further quote is kept as the last line, without a line break.
QString DecodeLangValue(const QString &raw);

struct LanguageInfo
{
    QString Name;     // file name without ".lng"
    QString Version;  // "-" when missing
    QString Author;   // "-" when missing
    QString FlagFile; // the ".bmp" beside the file (may not exist)
};
LanguageInfo ReadLanguageInfo(const QString &languageFile);
// Every "*.lng" in folder, sorted by name.
QList<LanguageInfo> ListLanguages(const QString &folder);

// The main window's captions that ApplyLanguage sets, in the order of their numbers.
struct MainWindowCaptions
{
    QString PlaceholderTab;               // 1044
    std::array<QString, 9> ToolButtons;   // 1045-1053: new, open, favorites, add, extract,
                                          // delete, test, view, configure
    std::array<QString, 6> MenuHeadings;  // 1054-1059: file, edit, view, actions, utilities, help
    std::array<QString, 7> FileMenu;      // 1060-1066
    std::array<QString, 5> EditMenu;      // 1067-1071
    std::array<QString, 6> ViewMenu;      // 1072-1077
    std::array<QString, 6> ActionsMenu;   // 1078-1083
    std::array<QString, 6> UtilitiesMenu; // 1084-1089
    std::array<QString, 2> HelpMenu;      // 1090-1091
    std::array<QString, 2> RecentFilesItems; // 1092 clear the list, 1093 remove obsolete entries
    QString OpenDropDownItem;                // 1094
};
MainWindowCaptions ReadMainWindowCaptions(const QString &languageFile);
