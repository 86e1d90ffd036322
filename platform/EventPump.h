#pragma once
// Lets the user interface process pending events while the engine works on its thread. The
// application installs QCoreApplication::processEvents; without it, pumping does nothing.

#include <functional>

namespace EventPump {
void install(std::function<void()> pump);
void pump();
// How many pumps are running now: above 0 while an operation lets the interface breathe, which
// is no moment to start another operation from a queued event.
int depth();
} // namespace EventPump
