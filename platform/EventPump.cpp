#include "platform/EventPump.h"

namespace {
std::function<void()> &installedPump()
{
    static std::function<void()> pump;
    return pump;
}
} // namespace

namespace EventPump {

void install(std::function<void()> pump)
{
    installedPump() = std::move(pump);
}

void pump()
{
    if (installedPump())
        installedPump()();
}

} // namespace EventPump
