// Times the archive window on a large archive, offscreen: listing, filling the window, the first
// paint, a sort by each column in both directions, selecting all, scrolling to the end and
// choosing a folder; and the resident memory each entry costs.
//
// bench_archform ARCHIVE.zip [PICTURE.png]
//
// With PICTURE.png it also saves a picture of the window after the first paint.
//
// Run by bench/archform_bench.sh, one archive per process so the memory figures stay apart.

#include "app/settings/LanguageFile.h"
#include "app/settings/Settings.h"
#include "app/windows/ArchForm.h"
#include "app/windows/ArchiveHost.h"
#include "app/windows/EntryListModel.h"
#include "app/windows/ProgressForm.h"
#include "engine/CakDir2.h"
#include "engine/Utilities.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

// The main window's part, reduced to what the archive window asks for.
class BenchHost : public ArchiveHost
{
public:
    BenchHost()
    {
        m_language = ProgramFolder() + QStringLiteral("Languages/italiano.lng");
        m_progress = new TProgressForm(*this, &m_main);
    }
    TCakDir2 &directory() override { return m_directory; }
    KestraSettings &settings() override { return m_settings; }
    QString languageFile() const override { return m_language; }
    QString langText(int number) const override { return GetLangText(m_language, number); }
    QString tempFolder() const override { return m_temp.path() + QStringLiteral("/"); }
    QString settingsFolder() const override { return m_temp.path() + QStringLiteral("/"); }
    QWidget *mainWindow() override { return &m_main; }
    TProgressForm &progressForm() override { return *m_progress; }
    qint64 &progressTotal() override { return m_total; }
    QStringList openArchives() const override { return m_open; }
    void setStatusPanel(int, const QString &) override {}
    void setStatusProgress(int, int) override {}
    void setArchiveCommands(const ArchiveCommandStates &) override {}
    void setInstallCommand(bool, const QString &) override {}
    void selectArchiveTab(const QString &) override {}
    void archiveWindowClosed(const QString &) override {}

    QStringList m_open;

private:
    QTemporaryDir m_temp;
    QString m_language;
    KestraSettings m_settings;
    TCakDir2 m_directory;
    QWidget m_main;
    TProgressForm *m_progress;
    qint64 m_total = 0;
};

// VmRSS or VmHWM of this process in bytes.
qint64 memoryField(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// Lets the window lay out and paint what changed.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// CPU time of the process so far, user and system, and its minor page faults.
struct CpuUse
{
    double user = 0;
    double system = 0;
    long faults = 0;
};

CpuUse cpuUse()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_minflt};
}

// Prints the wall time and the CPU time of the process for one step: on a shared machine the
// CPU time is the figure that does not depend on the other work. The system part is mostly
// page faults of new memory.
class Clock
{
public:
    explicit Clock(const QByteArray &step) : m_step(step), m_start(cpuUse()) { m_timer.start(); }
    ~Clock()
    {
        const CpuUse now = cpuUse();
        const double user = now.user - m_start.user, system = now.system - m_start.system;
        std::printf("%-28s %8.3f s wall %8.3f s cpu (%.3f user, %.3f sys, %ld faults)\n",
                    m_step.constData(), double(m_timer.nsecsElapsed()) / 1e9, user + system, user,
                    system, now.faults - m_start.faults);
    }

private:
    QByteArray m_step;
    CpuUse m_start;
    QElapsedTimer m_timer;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE.zip [PICTURE.png]\n", argv[0]);
        return 2;
    }
    const QString archive = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();

    BenchHost host;
    host.settings().Main.Icon = 3;
    TArchForm form(host, nullptr);
    form.resize(1000, 700);
    form.show();
    settle();
    const qint64 before = memoryField("VmRSS:");

    TCakDir2 &directory = host.directory();
    {
        Clock clock("listing (OpenArchive)");
        directory.OpenArchive(archive);
    }
    const qint64 count = directory.Count();
    const qint64 listed = memoryField("VmRSS:");
    form.setArchivePath(archive);
    host.m_open << archive;
    {
        Clock clock("LoadEntries");
        form.LoadEntries();
    }
    {
        Clock clock("first paint");
        form.update();
        settle();
    }
    const qint64 shown = memoryField("VmRSS:");
    if (argc == 3)
        form.grab().save(QString::fromLocal8Bit(argv[2]));
    // Two clicks on each column: the second flips the direction, so every column is sorted
    // both ways.
    for (int column = 0; column < EntryListModel::ColumnCount; ++column) {
        for (int click = 0; click < 2; ++click) {
            const bool ascending = column == TArchForm::sortColumn() ? !TArchForm::sortAscending()
                                                                     : TArchForm::sortAscending();
            Clock clock("sort by column " + QByteArray::number(column + 1) +
                        (ascending ? " (+)" : " (-)"));
            form.columnClicked(column);
            settle();
        }
    }
    {
        Clock clock("select all");
        form.selectAllEntries();
        settle();
    }
    {
        Clock clock("selected names");
        const QStringList names = form.selectedEntryNames();
        if (names.size() != count)
            std::printf("  (%lld names for %lld entries)\n", qlonglong(names.size()),
                        qlonglong(count));
    }
    {
        Clock clock("scroll to the end");
        form.entryList()->scrollToBottom();
        settle();
    }
    {
        Clock clock("choose a folder");
        form.folderBox()->setCurrentIndex(1);
        settle();
    }
    {
        Clock clock("back to all (\"/\")");
        form.folderBox()->setCurrentIndex(0);
        settle();
    }
    {
        Clock clock("large icons view");
        form.setViewStyle(1);
        settle();
    }
    const qint64 peak = memoryField("VmHWM:");
    std::printf("entries                      %lld (%d folders in the box)\n", qlonglong(count),
                int(form.folderBoxItems().size()));
    if (count > 0) {
        std::printf("memory per entry, listed     %.0f bytes\n",
                    double(listed - before) / double(count));
        std::printf("memory per entry, shown      %.0f bytes\n",
                    double(shown - before) / double(count));
        std::printf("memory per entry, peak       %.0f bytes\n",
                    double(peak - before) / double(count));
    }
    return 0;
}
