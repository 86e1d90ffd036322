/*
 * Drives the host's shared progress window around one piece of work. run resets and shows the
 * window, then hands work a Report callback that moves the bar and tells whether the user asked to
 * stop. It then sorts how the work ended into Done, Stopped or Failed.
 */
#include "app/utilities/ProgressRun.h"

#include "app/windows/ArchiveHost.h"
#include "app/windows/ProgressForm.h"
#include "engine/CakDir2.h"
#include "engine/KestraError.h"
#include "platform/Prompts.h"

#include <QApplication>

namespace ProgressRun {

Outcome run(ArchiveHost &host, const QString &firstLine, const QString &secondLine,
            const std::function<void(const Report &)> &work)
{
    TProgressForm &progress = host.progressForm();
    bool stopped = false;
    const QMetaObject::Connection stop = QObject::connect(
        &progress, &TProgressForm::cancelled, &progress, [&stopped] { stopped = true; });
    progress.setFirstLine(firstLine);
    progress.setSecondLine(secondLine);
    progress.setMaximum(0);
    progress.setPosition(0);
    progress.show();
    Outcome outcome = Outcome::Done;
    try {
        work([&](qint64 done, qint64 total) {
            progress.setMaximum(total);
            progress.setPosition(done);
            return !stopped;
        });
    } catch (const EUserCancel &) {
        outcome = Outcome::Stopped;
    } catch (const KestraError &error) {
        // An error thrown after a click counts as the stop taking effect, so no error box appears.
        outcome = stopped ? Outcome::Stopped : Outcome::Failed;
        if (!stopped) {
            progress.hide();
            Prompts::current().messageBox(Prompts::mainCaption(), error.message(),
                                          Prompts::Icon::Error, {Prompts::Button::Ok});
        }
    }
    QObject::disconnect(stop);
    // "Annulla" also stops the archive directory; this stop must not reach its next operation.
    host.directory().setStop(false);
    progress.setPosition(0);
    progress.hide();
    return outcome;
}

} // namespace ProgressRun
