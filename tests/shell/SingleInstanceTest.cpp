// Two processes: the built kestra program and this test, or two kestra programs, meeting on a
// private runtime folder.

#include "platform/SingleInstance.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char *folder : {"config", "tmp", "run", "home"})
            QDir().mkpath(m_dir.path() + "/" + folder);
        QFile::setPermissions(m_dir.path() + "/run",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_name = m_dir.path() + "/run/kestra3.instance";
        m_program = TestSupport::buildFolder() + "kestra";
        ASSERT_TRUE(QFileInfo(m_program).isExecutable()) << m_program.toStdString();
    }

    void TearDown() override
    {
        for (auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Starts kestra with arguments in the private environment.
    QProcess &start(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", m_dir.path() + "/config");
        environment.insert("XDG_RUNTIME_DIR", m_dir.path() + "/run");
        environment.insert("TMPDIR", m_dir.path() + "/tmp");
        environment.insert("HOME", m_dir.path() + "/home");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(m_program, arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    // Runs this process's events until done() or the time is up.
    static bool waitUntil(const std::function<bool()> &done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
        return true;
    }

    bool instanceAnswers() const { return SingleInstance::findRunningInstance(m_name, 1000); }

    QTemporaryDir m_dir;
    QString m_name;
    QString m_program;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

TEST_F(SingleInstanceTest, SecondStartHandsItsJoinedCommandLineToTheInstance)
{
    // This process plays the running instance.
    SingleInstance instance;
    int activations = 0;
    QStringList opened;
    instance.onActivate = [&] { ++activations; };
    instance.onOpen = [&](const QString &text) { opened.append(text); };
    ASSERT_TRUE(instance.listen(m_name));

    struct Case
    {
        QStringList arguments;
        QStringList opened; // what the instance is asked to open
    };
    const Case cases[] = {
        {{}, {}}, // only comes forward
        {{"/data/my maps/base.pak"}, {"/data/my maps/base.pak"}},
        {{"/data/one.zip", "/data/two.zip"}, {"/data/one.zip /data/two.zip"}},
    };
    for (const Case &c : cases) {
        activations = 0;
        opened.clear();
        QProcess &second = start(c.arguments);
        ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000))
            << "the second start did not end";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        // The activate request needs no answer: it may still wait in this process's queue.
        waitUntil([&] { return activations > 0; }, 5000);
        EXPECT_EQ(activations, 1);
        EXPECT_EQ(opened, c.opened);
    }
}

TEST_F(SingleInstanceTest, KestraAnswersAsTheInstanceAndASecondKestraEnds)
{
    QProcess &first = start({});
    ASSERT_TRUE(waitUntil([&] { return instanceAnswers(); }, 30000))
        << "the first kestra never answered the query";
    QProcess &second = start({});
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(instanceAnswers());
}

TEST_F(SingleInstanceTest, SilentListenerIsWaitedForAndNeverReplaced)
{
    // A listener that takes connections and never answers, as an instance stuck in its work
    // might: a second start must not take the name from it.
    QLocalServer silent;
    QLocalServer::removeServer(m_name);
    ASSERT_TRUE(silent.listen(m_name));
    std::vector<QLocalSocket *> held;
    QObject::connect(&silent, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *socket = silent.nextPendingConnection())
            held.push_back(socket);
    });
    EXPECT_EQ(SingleInstance::probeRunningInstance(m_name, 500), SingleInstance::Probe::NoAnswer);

    QProcess &kestra = start({});
    // kestra keeps asking and waiting; meanwhile the name stays the silent listener's.
    waitUntil([&] { return false; }, 6000);
    EXPECT_FALSE(held.empty()) << "kestra never asked";
    EXPECT_EQ(kestra.state(), QProcess::Running);
    const size_t before = held.size();
    QLocalSocket probe;
    probe.connectToServer(m_name);
    EXPECT_TRUE(waitUntil([&] { return held.size() > before; }, 5000))
        << "the name was taken from the listener";
}

TEST_F(SingleInstanceTest, WrongAnswerIsNotAnInstance)
{
    // A listener that answers the query, but with another number.
    QLocalServer other;
    QLocalServer::removeServer(m_name);
    ASSERT_TRUE(other.listen(m_name));
    QObject::connect(&other, &QLocalServer::newConnection, [&] {
        QLocalSocket *socket = other.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write(QByteArray("\x01\x00\x00\x00", 4));
        });
    });
    bool found = true;
    // The question is asked from a second thread so that this one can answer.
    std::unique_ptr<QThread> asker(
        QThread::create([&] { found = SingleInstance::findRunningInstance(m_name, 2000); }));
    asker->start();
    waitUntil([&] { return asker->isFinished(); }, 10000);
    asker->wait();
    EXPECT_FALSE(found);
}
