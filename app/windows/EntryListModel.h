#pragma once
// The archive window's entry list as a table model over the directory's entries. It keeps a
// shallow copy of the entry array (shared with the directory until one of them changes it) and
// one index per shown row; every cell text is computed when a view asks for it, so a list of a
// million entries costs the views a few bytes per row.

#include "engine/ArchiveTypes.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QStringList>
#include <vector>

class EntryListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        NameColumn,
        TypeColumn,
        SizeColumn,
        ModifiedColumn,
        PackedColumn,
        RatioColumn,
        CrcColumn,
        PathColumn,
        EncryptedColumn,
        ColumnCount
    };

    explicit EntryListModel(QObject *parent = nullptr);

    // Shows the entries of items whose Path begins with folder (every entry for "/" or an
    // empty folder), ordered by name with the locale's case-sensitive comparison. iconNames
    // are the directory's icon names, indexed by ContentType::IconIndex.
    void showEntries(const ContentArray &items, const QStringList &iconNames,
                     const QString &folder);
    // Orders the shown rows by the text of column, ignoring case; descending reverses it.
    // Rows whose texts are equal keep their order.
    void sortByColumn(int column, bool ascending);

    const ContentType &entryAt(int row) const { return m_entries.at(m_rows.at(size_t(row))); }
    // Index of the row's entry in the entry array it was shown from.
    int entryIndexAt(int row) const { return m_rows.at(size_t(row)); }
    // The name of a row as the directory knows it: its folder followed by its file name.
    QString entryName(int row) const;
    // The names of rows, in the order given.
    QStringList entryNames(const std::vector<int> &rows) const;

    // Column captions, shown as the header texts.
    void setCaption(int column, const QString &caption);
    QString caption(int column) const { return m_captions.value(column); }

    static QString columnText(const ContentType &entry, int column);
    // The "Modificato" text: the day's date text, a blank and the time of day with seconds.
    static QString timeText(TDateTime time);
    // Its parts: a time in whole seconds as day number and second of that day, and their texts.
    static void timeParts(TDateTime time, qint64 &day, int &second);
    static const QString &dayText(qint64 day);
    static const QString &timeOfDayText(int second);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // An entry that stands for a folder of the archive: no file name, only its folder path.
    static bool isFolderEntry(const ContentType &entry);

private:
    QIcon iconFor(const ContentType &entry) const;
    QIcon folderIcon() const;
    static QString folderEntryCaption(const ContentType &entry);
    void orderByName(const ContentArray &items);

    ContentArray m_entries;    // shallow copy of the directory's array
    std::vector<int> m_rows;   // shown row -> index in m_entries
    std::vector<int> m_byName; // every index of m_entries in name order
    QStringList m_iconNames;
    mutable QHash<int, QIcon> m_icons; // per icon index
    mutable QIcon m_folderIcon;
    QStringList m_captions;
};
