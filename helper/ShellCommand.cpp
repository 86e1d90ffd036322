/*
 * Turns the program's arguments into a five-character switch and the data behind it, then sorts
 * the switch into extract, add or neither. A single longer argument is split as it stands, so
 * "/ext1C:/a.zip" gives "/ext1" and "C:/a.zip". A bare switch, or several arguments, are first
 * joined by ContextMenu::DummyArgument and then split the same way.
 */
#include "helper/ShellCommand.h"

#include "app/config/ContextMenu.h"

namespace {

constexpr int SwitchLength = 5;

const QStringList &extractSwitches()
{
    static const QStringList switches{QStringLiteral("/ext1"), QStringLiteral("/ext2")};
    return switches;
}

const QStringList &addSwitches()
{
    static const QStringList switches{QStringLiteral("/add1"), QStringLiteral("/add2"),
                                      QStringLiteral("/add3"), QStringLiteral("/add4")};
    return switches;
}

} // namespace

ShellCommand ShellCommand::fromArguments(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return {};
    QString argument = arguments.first();
    // A bare switch followed by paths: the file managers' form.
    if (arguments.size() > 1 || argument.size() == SwitchLength) {
        // Here the first argument is a bare switch or paths follow it, so the joined text replaces
        // it before the split at SwitchLength.
        const QString joined = ContextMenu::DummyArgument(arguments);
        // A known switch whose selection gives nothing usable keeps its switch without data.
        if (joined.isEmpty())
            return {argument.size() == SwitchLength ? argument : QString(), QString()};
        argument = joined;
    }
    return {argument.left(SwitchLength), argument.mid(SwitchLength)};
}

bool ShellCommand::lacksData() const
{
    // True only for a known switch whose data is empty; isExtract() and isAdd() reject that same
    // case.
    return SwitchData.isEmpty() &&
           (extractSwitches().contains(ShellSwitch) || addSwitches().contains(ShellSwitch));
}

bool ShellCommand::isExtract() const
{
    return extractSwitches().contains(ShellSwitch) && !SwitchData.isEmpty();
}

bool ShellCommand::isAdd() const
{
    return addSwitches().contains(ShellSwitch) && !SwitchData.isEmpty();
}
