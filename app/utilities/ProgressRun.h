#pragma once
// Runs a long utility operation (splitting, joining) under the program's progress window: the
// bar follows the bytes copied and "Annulla" stops the operation.

#include <QString>
#include <functional>

class ArchiveHost;

namespace ProgressRun {

// Told the bytes done and the total; answers false once "Annulla" was clicked.
using Report = std::function<bool(qint64 done, qint64 total)>;

enum class Outcome { Done, Stopped, Failed };

// Shows the progress window with the two lines, runs work and hides the window. A KestraError
// from work is shown in an error box (Failed); a stop gives Stopped and shows nothing.
Outcome run(ArchiveHost &host, const QString &firstLine, const QString &secondLine,
            const std::function<void(const Report &)> &work);

} // namespace ProgressRun
