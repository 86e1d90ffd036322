#pragma once
// kestra-cli repair, sfx2zip, copy, split and join: the ZIP utilities of the engine.

#include <QStringList>

namespace Cli {

// arguments: the whole command line after the program name. Answers the exit status, or -1
// when the first word is not one of these commands.
int runZipUtilityCommand(const QStringList &arguments);

} // namespace Cli
