#pragma once
// What dummy was asked to do: the five-character switch and the data behind it. The context-menu
// handler of old passed one argument, the switch immediately followed by its data; the file
// managers' menus pass the switch and then one argument per selected item. Both forms arrive here.

#include <QString>
#include <QStringList>

struct ShellCommand
{
    QString ShellSwitch; // "/ext1", "/ext2", "/add1".."/add4", or whatever else came
    QString SwitchData;  // archive path, or the "?"-separated file list

    // From the program's arguments (without the program's own name). Nothing, or anything that
    // is not one of the known switches, gives a command that isKnown() rejects.
    static ShellCommand fromArguments(const QStringList &arguments);

    bool isExtract() const;
    bool isAdd() const;
    bool isKnown() const { return isExtract() || isAdd(); }
    // A known switch came without any usable path (nothing selected that can be passed on).
    bool lacksData() const;
};
