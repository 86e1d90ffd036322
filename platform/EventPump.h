#pragma once
// Lets the user interface process pending events while the engine works on its thread. The
// application installs QCoreApplication::processEvents; without it, pumping does nothing.

#include <functional>

namespace EventPump {
void install(std::function<void()> pump);
void pump();
} // namespace EventPump
