/*
 * Keeps the recent-archive list in memory and moves it to and from section "MRU" of its file, and
 * reads and writes the recent extract folders and the viewer masks through plain functions.
 * setFileName rebuilds the list by feeding each stored path through add, so what is read from disk
 * follows the same duplicate and size rules as paths added later. Changes made by add, remove or
 * removeObsolete reach the file only when save rewrites the whole section from m_items.
 */
#include "app/settings/RecentFiles.h"

#include "app/settings/IniFile.h"
#include "engine/KestraError.h"

#include <QFile>
#include <QTextStream>

namespace {
const QString kMru = QStringLiteral("MRU");
}

void RecentFiles::setFileName(const QString &file)
{
    m_file = file;
    // Cleared first so entries of a previously loaded file do not mix with the new one.
    m_items.clear();
    const IniFile ini(file);
    // Reading stops at the first empty key: with F0 and F2 set but F1 empty, only F0 is kept, and
    // at most MaxCount keys are ever read.
    for (int i = 0; i < MaxCount; ++i) {
        const QString path = ini.readString(kMru, QStringLiteral("F%1").arg(i));
        if (path.isEmpty())
            break;
        // Going through add collapses duplicates in the file: F0=a, F1=b, F2=a gives [b, a].
        add(path);
    }
}

void RecentFiles::add(const QString &path)
{
    if (path.isEmpty())
        return;
    // Removing before appending moves an already listed path to the newest end instead of listing
    // it twice.
    m_items.removeAll(path);
    m_items.append(path);
    // The front is the oldest entry, so it is the one trimmed.
    while (m_items.size() > MaxCount)
        m_items.removeFirst();
}

void RecentFiles::remove(const QString &path)
{
    m_items.removeAll(path);
}

void RecentFiles::removeObsolete()
{
    m_items.removeIf([](const QString &path) { return !QFile::exists(path); });
}

void RecentFiles::save() const
{
    IniFile ini(m_file);
    // Erasing first stops keys of a longer earlier list, such as F6, from surviving a save of a
    // shorter one.
    ini.eraseSection(kMru);
    for (int i = 0; i < m_items.size(); ++i)
        ini.writeString(kMru, QStringLiteral("F%1").arg(i), m_items.at(i));
    ini.save();
}

QStringList ReadExtractFolders(const QString &file)
{
    const IniFile ini(file);
    // Empty entries are skipped, so the result can be shorter than mru_count.
    const int count = ini.readInteger(kMru, QStringLiteral("mru_count"), 0);
    QStringList folders;
    for (int i = 0; i < count; ++i) {
        const QString folder = ini.readString(kMru, QStringLiteral("Dir%1").arg(i));
        if (!folder.isEmpty())
            folders << folder;
    }
    return folders;
}

void WriteExtractFolders(const QString &file, const QStringList &folders)
{
    IniFile ini(file);
    ini.eraseSection(kMru);
    ini.writeInteger(kMru, QStringLiteral("mru_count"), folders.size());
    for (int i = 0; i < folders.size(); ++i)
        ini.writeString(kMru, QStringLiteral("Dir%1").arg(i), folders.at(i));
    ini.save();
}

QStringList DefaultViewerMasks()
{
    return {QStringLiteral("*.txt"), QStringLiteral("*.rtf"), QStringLiteral("*.php"),
            QStringLiteral("*.pas"), QStringLiteral("*.doc"), QStringLiteral("*.htm"),
            QStringLiteral("*.html")};
}

QStringList LoadViewerMasks(const QString &file)
{
    QFile input(file);
    QStringList masks;
    // A file that cannot be opened leaves masks empty, which falls back to the built-in list.
    if (input.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&input);
        QString line;
        while (stream.readLineInto(&line))
            masks << line;
    }
    // Blank lines are kept as empty masks; only a file yielding no line at all gets the defaults.
    return masks.isEmpty() ? DefaultViewerMasks() : masks;
}

void SaveViewerMasks(const QString &file, const QStringList &masks)
{
    QFile output(file);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw EInOutError(QStringLiteral("Cannot write \"%1\"").arg(file));
    QTextStream stream(&output);
    for (const QString &mask : masks)
        stream << mask << '\n';
}
