/*
 * Builds a window with a fixed note and, below it, a summary of the archive passed in. The
 * constructor asks describeArchive for a line of text and the entry names, shows the text in a
 * label and adds a list only when names came back. describeArchive opens the archive through its
 * own TCakDir2 and collects the error messages the directory reports while opening. It turns an
 * empty argument, a missing file, an unknown kind or a thrown KestraError into a one-line message
 * instead of a listing.
 */
#include "app/shell/PlaceholderWindow.h"

#include "engine/CakDir2.h"
#include "engine/KestraError.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// Lists archive through the directory; the text for the window and the entry names.
QString describeArchive(const QString &archive, QStringList &names)
{
    if (archive.isEmpty())
        return QStringLiteral("No archive given on the command line.");
    const QString path = QFileInfo(archive).absoluteFilePath();
    if (!QFileInfo(path).isFile())
        return QStringLiteral("%1: archive not found.").arg(archive);
    TCakDir2 dir;
    QStringList errors;
    // Only MtError messages are kept; they are appended below the entry count, one per line.
    dir.OnCMessage = [&errors](void *, int, int, MessageType type, const QString &message) {
        if (type == MtError)
            errors.append(message);
    };
    try {
        // A missing lister returns before OpenArchive is tried, so the directory is never opened
        // for that kind.
        if (dir.FindArchiverRow(TCakDir2::extensionOf(path), _OpList) == 1)
            return QStringLiteral("%1: Unknown Archive.").arg(archive);
        dir.OpenArchive(path);
    } catch (const KestraError &error) {
        return QStringLiteral("%1: %2").arg(archive, error.message());
    }
    // Each name joins the entry's Path and FileName with no separator added between them.
    for (const ContentType &entry : std::as_const(dir.Items))
        names.append(entry.Path + entry.FileName);
    QString text =
        QStringLiteral("%1: %2 entries.").arg(QFileInfo(path).fileName()).arg(dir.Count());
    if (!errors.isEmpty())
        text += QLatin1Char('\n') + errors.join(QLatin1Char('\n'));
    return text;
}

} // namespace

PlaceholderWindow::PlaceholderWindow(const QString &archive, QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Kestra"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(
        QStringLiteral("The archive manager window arrives with the application work. Until "
                       "then, use kestra-cli for archives."),
        central));

    QStringList names;
    auto *summary = new QLabel(describeArchive(archive, names), central);
    summary->setObjectName(QStringLiteral("archiveSummary"));
    layout->addWidget(summary);
    // An archive that failed to list, or has no entries, gets no list widget at all.
    if (!names.isEmpty()) {
        auto *list = new QListWidget(central);
        list->addItems(names);
        layout->addWidget(list);
    }
    setCentralWidget(central);
    resize(640, 420);
}
