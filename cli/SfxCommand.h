#pragma once
// kestra-cli sfx: turns a ZIP archive into a self-extracting program beside it.

#include <QStringList>

namespace Cli {

// arguments: what follows the word "sfx". Answers the exit status.
int runSfxCommand(const QStringList &arguments);

} // namespace Cli
