#pragma once
// The kestra-cli commands. Each drives the session's archive directory and answers the exit
// status; failures the user must see are reported through the session or thrown as KestraError.

#include "cli/CommandLine.h"
#include "cli/Session.h"

namespace Cli {

int runCommand(Session &session, const Options &options);

} // namespace Cli
