/*
 * Holds one installed pump function and a nesting counter; pump calls the function when one is set
 * and raises the counter around the call, which depth reports.
 */
#include "platform/EventPump.h"

namespace {
std::function<void()> &installedPump()
{
    static std::function<void()> pump;
    return pump;
}

int g_depth = 0;
} // namespace

namespace EventPump {

void install(std::function<void()> pump)
{
    installedPump() = std::move(pump);
}

void pump()
{
    if (!installedPump())
        return;
    ++g_depth;
    installedPump()();
    --g_depth;
}

int depth()
{
    return g_depth;
}

} // namespace EventPump
