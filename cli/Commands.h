#pragma once
// The kestra-cli commands. Each drives the session's archive directory and answers the exit
// status; failures the user must see are reported through the session or thrown as KestraError.

#include "cli/CommandLine.h"
#include "cli/Session.h"

namespace Cli {

int runCommand(Session &session, const Options &options);

// Fills options.password from --password-fd's descriptor or, for the commands that take one,
// from the KESTRA_PASSWORD variable, which is removed from the environment either way. Throws
// KestraError when the descriptor cannot be read.
void resolvePassword(Options &options);

} // namespace Cli
