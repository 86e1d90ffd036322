#pragma once
// The small per-user list files: recent archives ("mru_open.ini"), recent extract folders
// ("mru_extract.ini") and the text viewer's masks ("supported.view").

#include <QString>
#include <QStringList>

// Recent archives, oldest first, at most MaxCount entries.
class RecentFiles
{
public:
    static constexpr int MaxCount = 7;

    // Points the list at file ("mru_open.ini") and reads section "MRU" keys "F0", "F1", ...
    void setFileName(const QString &file);
    QString fileName() const { return m_file; }

    // Appends path as the newest entry; a path already listed moves to the end; the oldest
    // entry is dropped when the list would grow past MaxCount.
    void add(const QString &path);
    void remove(const QString &path);
    void clear() { m_items.clear(); }
    // Drops the entries whose files no longer exist.
    void removeObsolete();
    const QStringList &items() const { return m_items; }

    // Erases section "MRU" of fileName() and writes every entry; throws EInOutError.
    void save() const;

private:
    QString m_file;
    QStringList m_items;
};

// "mru_extract.ini": section "MRU", "mru_count" and "Dir0".."Dir<count-1>". Reading skips empty
// entries; writing erases the section first.
QStringList ReadExtractFolders(const QString &file);
void WriteExtractFolders(const QString &file, const QStringList &folders);

// The masks of "supported.view", one per line; the built-in list when the file is missing or
// holds no line.
QStringList LoadViewerMasks(const QString &file);
QStringList DefaultViewerMasks();
// Rewrites "supported.view" with one mask per line; throws EInOutError.
void SaveViewerMasks(const QString &file, const QStringList &masks);
