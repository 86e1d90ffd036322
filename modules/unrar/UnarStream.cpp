#include "modules/unrar/UnarStream.h"

#include "modules/unrar/RarHeaders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace UnRarModule {

namespace {

constexpr qint64 BlockSize = 256 * 1024;
constexpr int PollMilliseconds = 1000;

} // namespace

UnarStream::UnarStream() = default;

UnarStream::~UnarStream()
{
    stop();
}

QString UnarStream::programPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("unar"));
}

bool UnarStream::linkVolumes(const QStringList &volumes, bool newNumbering, QString &first)
{
    m_links =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kestra-unar-XXXXXX"));
    if (!m_links->isValid())
        return false;
    // Names unar recognises as one set: set.rar, set.r00, ... or set.part1.rar, set.part2.rar, ...
    const int width = int(QString::number(volumes.size()).size());
    QString name = newNumbering && volumes.size() > 1
                       ? QStringLiteral("set.part%1.rar").arg(1, width, 10, QLatin1Char('0'))
                       : QStringLiteral("set.rar");
    name = m_links->path() + QLatin1Char('/') + name;
    first = name;
    for (const QString &volume : volumes) {
        const QString target = QFileInfo(volume).absoluteFilePath();
        if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) !=
            0)
            return false;
        name = nextVolumeName(name, newNumbering);
    }
    return true;
}

bool UnarStream::start(const QStringList &volumes, bool newNumbering, const QList<int> &indexes)
{
    stop();
    const QString program = programPath();
    if (program.isEmpty() || volumes.isEmpty() || indexes.isEmpty())
        return false;
    QString first;
    if (!linkVolumes(volumes, newNumbering, first))
        return false;
    // Quiet, data to standard output, no unpacking of archives found inside, files by index.
    QStringList arguments = {QStringLiteral("-q"),  QStringLiteral("-o"), QStringLiteral("-"),
                             QStringLiteral("-nr"), QStringLiteral("-i"), first};
    for (const int index : indexes)
        arguments << QString::number(index);
    m_process = std::make_unique<QProcess>();
    m_process->setStandardInputFile(QProcess::nullDevice()); // never waits for an answer
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start(program, arguments, QIODevice::ReadOnly);
    if (!m_process->waitForStarted()) {
        stop();
        return false;
    }
    m_indexes = indexes;
    m_next = 0;
    return true;
}

int UnarStream::nextIndex() const
{
    return m_process && m_next < m_indexes.size() ? m_indexes[m_next] : -1;
}

bool UnarStream::waitForData()
{
    while (m_process->bytesAvailable() == 0) {
        if (m_process->state() == QProcess::NotRunning)
            return false;
        m_process->waitForReadyRead(PollMilliseconds);
    }
    return true;
}

bool UnarStream::endedCleanly()
{
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(-1))
        return false;
    return m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}

UnarStream::Outcome UnarStream::readFile(quint64 size, quint32 &crc,
                                         const std::function<bool(const char *, size_t)> &sink)
{
    if (nextIndex() < 0)
        return Outcome::Failed;
    std::vector<char> buffer(size_t(qMin<quint64>(size, quint64(BlockSize))) + 1);
    uLong sum = crc32(0L, Z_NULL, 0);
    quint64 left = size;
    while (left > 0) {
        if (!waitForData()) {
            stop();
            return Outcome::Failed;
        }
        const qint64 got =
            m_process->read(buffer.data(), qint64(qMin<quint64>(left, buffer.size())));
        if (got <= 0) {
            stop();
            return Outcome::Failed;
        }
        sum = crc32(sum, reinterpret_cast<const Bytef *>(buffer.data()), uInt(got));
        left -= quint64(got);
        if (!sink(buffer.data(), size_t(got))) {
            stop();
            return Outcome::Stopped;
        }
    }
    crc = quint32(sum);
    ++m_next;
    // After the last file unar must end, with nothing more written and status 0.
    if (m_next == m_indexes.size()) {
        const bool clean = endedCleanly() && m_process->bytesAvailable() == 0;
        stop();
        if (!clean)
            return Outcome::Failed;
    }
    return Outcome::Complete;
}

void UnarStream::stop()
{
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(-1);
        }
        m_process.reset();
    }
    m_links.reset();
    m_indexes.clear();
    m_next = 0;
}

} // namespace UnRarModule
