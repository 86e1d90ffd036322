// A second start hands its command line to a running instance that is not idle: one showing a
// modal window, or one whose user-interface thread is busy. The hand-off is answered at once;
// the archive is opened when the window is idle again, never inside the box's event loop.

#include "app/shell/MainForm.h"
#include "platform/SingleInstance.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace {

class HandOffTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // No association question over the shown window.
        writeMainSettings({{"CheckAssociations", "0"}});
        m_name = root() + QStringLiteral("instance.socket");
        m_instance.onOpen = [this](const QString &text) { form().queueCommandLine(text); };
        m_instance.onActivate = [this] { ++m_activations; };
        ASSERT_TRUE(m_instance.listen(m_name));
    }

    // Hands text over from another thread, as a second start does; the result and the time it
    // took land in the returned flags once the thread ends.
    struct HandOff
    {
        std::atomic<bool> finished{false};
        std::atomic<bool> delivered{false};
        std::atomic<qint64> elapsedMs{0};
    };
    std::unique_ptr<QThread> handOff(const QString &text, HandOff &result)
    {
        std::unique_ptr<QThread> thread(QThread::create([this, text, &result] {
            QElapsedTimer clock;
            clock.start();
            result.delivered = SingleInstance::handOffToInstance(text, m_name);
            result.elapsedMs = clock.elapsed();
            result.finished = true;
        }));
        thread->start();
        return thread;
    }

    static void processEventsFor(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QString m_name;
    SingleInstance m_instance;
    int m_activations = 0;
};

} // namespace

TEST_F(HandOffTest, HandOffDuringAModalBoxIsAnsweredAtOnceAndOpensAfterTheBox)
{
    if (!TestSupport::haveTool("zip"))
        SKIP_MISSING_PEER() << "zip makes the archive";
    const QString archive = files() + QStringLiteral("b.zip");
    makeZip(archive, {QStringLiteral("inside.txt")});
    form().show();

    HandOff result;
    std::unique_ptr<QThread> thread;
    bool openedWhileBoxUp = true;
    bool answeredWhileBoxUp = false;
    QDialog box(&form());
    box.setModal(true);
    QTimer::singleShot(0, &box, [&] {
        thread = handOff(archive, result);
        QElapsedTimer clock;
        clock.start();
        while (!result.finished && clock.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        answeredWhileBoxUp = result.finished && result.delivered;
        // The request has been delivered to this thread's queue; the box's own loop runs it, and
        // the window must keep it until the box is gone.
        processEventsFor(500);
        openedWhileBoxUp = !form().OpenArchives.isEmpty();
        box.accept();
    });
    box.exec();
    thread->wait();
    EXPECT_TRUE(answeredWhileBoxUp) << "the second start waited for the box";
    EXPECT_LT(result.elapsedMs.load(), 5000);
    EXPECT_FALSE(openedWhileBoxUp) << "the archive was opened inside the box's event loop";

    QElapsedTimer clock;
    clock.start();
    while (form().OpenArchives.isEmpty() && clock.elapsed() < 5000)
        processEventsFor(50);
    EXPECT_EQ(form().OpenArchives, QStringList{archive});
    EXPECT_EQ(m_activations, 1);
}

TEST_F(HandOffTest, BusyInstanceAnswersTheQueryAndTheHandOffWithoutItsWindowThread)
{
    // The user-interface thread does not process events at all for a while, as during a long
    // listing that does not pump: the query and the hand-off are still answered.
    HandOff result;
    std::unique_ptr<QThread> thread = handOff(QStringLiteral("/nowhere/busy.zip"), result);
    std::atomic<bool> probed{false};
    SingleInstance::Probe probe = SingleInstance::Probe::NoInstance;
    std::unique_ptr<QThread> prober(QThread::create([&] {
        probe = SingleInstance::probeRunningInstance(m_name, 2000);
        probed = true;
    }));
    prober->start();
    QElapsedTimer clock;
    clock.start();
    while ((!result.finished || !probed) && clock.elapsed() < 4000)
        QThread::msleep(20); // busy: no events here
    EXPECT_TRUE(result.finished && result.delivered);
    EXPECT_TRUE(probed);
    EXPECT_EQ(probe, SingleInstance::Probe::Instance);
    thread->wait();
    prober->wait();
    // Once the thread is free the request runs: the missing file is reported, not ignored.
    clock.restart();
    while (prompts.asked.isEmpty() && clock.elapsed() < 5000)
        processEventsFor(50);
    ASSERT_FALSE(prompts.asked.isEmpty());
    EXPECT_TRUE(prompts.asked.last().text.contains(QStringLiteral("busy.zip")));
}

TEST_F(HandOffTest, SeveralNamesOnOneCommandLineOpenEach)
{
    if (!TestSupport::haveTool("zip"))
        SKIP_MISSING_PEER() << "zip makes the archives";
    const QString first = files() + QStringLiteral("one.zip");
    const QString second = files() + QStringLiteral("my maps/two.zip");
    QDir().mkpath(files() + QStringLiteral("my maps"));
    makeZip(first, {QStringLiteral("a.txt")});
    makeZip(second, {QStringLiteral("b.txt")});
    form().OpenFromCommandLine(first + QLatin1Char(' ') + second);
    EXPECT_EQ(form().OpenArchives, QStringList({first, second}));
    EXPECT_TRUE(prompts.asked.isEmpty());
}
