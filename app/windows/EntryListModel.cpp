/*
 * Serves an archive's entries to a table view. It keeps its own ContentArray, m_byName with every
 * entry index in collated name order, and m_rows with the indexes shown, which is m_byName
 * filtered by a folder prefix and later permuted by sortByColumn through ColumnOrder. showEntries
 * resets the model and must come first; sortByColumn moves persistent indexes to the entries' new
 * rows. Cell texts come from columnText, with date and time texts cached in static tables, and
 * icons cached per icon index.
 */
#include "app/windows/EntryListModel.h"

#include "app/windows/ColumnOrder.h"
#include "app/windows/NameCollation.h"

#include <QDate>
#include <QFileIconProvider>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

const QString kFourBlanks = QStringLiteral("    ");

// Days since 30 December 1899 -> the locale's short date text. Archives hold few distinct
// days, so each is formatted once.
const QString &dateText(qint64 day)
{
    // Static, so shared by every model and never emptied; each day is formatted with the locale
    // current when it is first seen.
    static QHash<qint64, QString> texts;
    auto found = texts.constFind(day);
    if (found != texts.constEnd())
        return *found;
    // Day 0 is 30 December 1899, day 1 is 31 December 1899; negative days fall before it.
    const QDate date = QDate(1899, 12, 30).addDays(day);
    return *texts.insert(day, QLocale().toString(date, QLocale::ShortFormat));
}

// Second of the day -> the locale's time text with seconds, formatted once per second.
const QString &secondText(int second)
{
    // One slot per second of the day; an empty string marks a slot not formatted yet, and second
    // must lie in 0..86399, as timeParts gives.
    static std::vector<QString> texts(86400);
    QString &text = texts[size_t(second)];
    if (text.isEmpty()) {
        QString format = QLocale().timeFormat(QLocale::ShortFormat);
        // A short format without seconds gets them after the minutes, e.g. "HH:mm" becomes
        // "HH:mm:ss".
        if (!format.contains(QLatin1Char('s')))
            format.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
        text = QLocale().toString(QTime(0, 0).addSecs(second), format);
    }
    return text;
}

} // namespace

EntryListModel::EntryListModel(QObject *parent) : QAbstractTableModel(parent)
{
    // One empty caption per column, so setCaption and headerData can index every column.
    for (int column = 0; column < ColumnCount; ++column)
        m_captions << QString();
}

void EntryListModel::timeParts(TDateTime time, qint64 &day, int &second)
{
    // Whole seconds, rounded, so 23:59:59.7 becomes the next day's 00:00:00 as a clock would.
    const qint64 seconds = qint64(std::llround(time * 86400.0));
    // Floor division for negative counts: -1 second gives day -1 and second 86399, where plain
    // division would give day 0 and second -1.
    day = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    second = int(seconds - day * 86400);
}

const QString &EntryListModel::dayText(qint64 day)
{
    return dateText(day);
}

const QString &EntryListModel::timeOfDayText(int second)
{
    return secondText(second);
}

QString EntryListModel::timeText(TDateTime time)
{
    qint64 day = 0;
    int second = 0;
    timeParts(time, day, second);
    return dateText(day) + QLatin1Char(' ') + secondText(second);
}

QString EntryListModel::columnText(const ContentType &entry, int column)
{
    switch (column) {
    case NameColumn:
        return entry.FileName;
    case TypeColumn:
        return entry.TypeName;
    case SizeColumn:
        return QString::number(entry.Size) + kFourBlanks;
    case ModifiedColumn:
        return timeText(entry.Time) + kFourBlanks;
    case PackedColumn:
        return QString::number(entry.PackedSize) + kFourBlanks;
    case RatioColumn:
        // A ratio of 50 reads "50 %  ".
        return QString::number(entry.Ratio) + QStringLiteral(" %  ");
    case CrcColumn:
        return entry.CRC;
    case PathColumn:
        return entry.Path;
    case EncryptedColumn:
        return entry.Encrypted ? QStringLiteral("*") : QString();
    default:
        return {};
    }
}

void EntryListModel::orderByName(const ContentArray &items)
{
    // The name order of the whole array is kept while the array is the same one, so choosing
    // folders in the folder box only filters it.
    if (m_entries.constData() == items.constData() && m_entries.size() == items.size() &&
        m_byName.size() == size_t(items.size()))
        return;
    m_entries = items;
    m_byName.resize(size_t(items.size()));
    std::iota(m_byName.begin(), m_byName.end(), 0);
    const NameCollation collation{QLocale()};
    // m_byName starts as 0..n-1 and is reordered by the locale's collation of the names.
    collation.sort(m_entries, m_byName);
}

void EntryListModel::showEntries(const ContentArray &items, const QStringList &iconNames,
                                 const QString &folder)
{
    beginResetModel();
    orderByName(items);
    // The icon cache is keyed by index into the name list, so it is dropped only when that list
    // changes.
    if (m_iconNames != iconNames) {
        m_iconNames = iconNames;
        m_icons.clear();
    }
    m_rows.clear();
    const bool all = folder.isEmpty() || folder == QLatin1String("/");
    if (all) {
        m_rows = m_byName;
    } else {
        // Walking the name order keeps the filtered rows in name order; Path must start with
        // folder, so "docs/" keeps entries in "docs/" and "docs/img/".
        for (int index : m_byName)
            if (m_entries.at(index).Path.startsWith(folder))
                m_rows.push_back(index);
    }
    m_rows.shrink_to_fit();
    endResetModel();
}

void EntryListModel::sortByColumn(int column, bool ascending)
{
    if (column < 0 || column >= ColumnCount || m_rows.size() < 2)
        return;
    // position[i] is the row before sorting whose entry goes to row i.
    const std::vector<int> position = ColumnOrder::positions(m_entries, m_rows, column, ascending);
    // A copy, because m_rows is overwritten in place below.
    const std::vector<int> rowsBefore = m_rows;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after layoutAboutToBeChanged, the order the Qt model interface expects.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> newRowOf(m_rows.size());
    for (size_t i = 0; i < position.size(); ++i) {
        m_rows[i] = rowsBefore[size_t(position[i])];
        // newRowOf is the inverse: rows [7,3,5] with position [2,0,1] become [5,7,3] and newRowOf
        // [1,2,0], so an index on old row 0 (entry 7) moves to row 1.
        newRowOf[size_t(position[i])] = int(i);
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after << this->index(newRowOf[size_t(index.row())], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString EntryListModel::entryName(int row) const
{
    const ContentType &entry = entryAt(row);
    return entry.Path + entry.FileName;
}

QStringList EntryListModel::entryNames(const std::vector<int> &rows) const
{
    // Made walking the entries in the order of the array, the order of memory, and put in
    // their places: on a million rows in another order that walk is several times faster.
    std::vector<int> placeOf(size_t(m_entries.size()), -1);
    // Places are by position in rows; an entry listed twice fills only its last place, leaving the
    // earlier name empty.
    for (size_t at = 0; at < rows.size(); ++at)
        placeOf[size_t(entryIndexAt(rows[at]))] = int(at);
    QStringList names(qsizetype(rows.size()));
    for (size_t index = 0; index < placeOf.size(); ++index) {
        if (placeOf[index] < 0)
            continue;
        const ContentType &entry = m_entries.at(qsizetype(index));
        QString &name = names[placeOf[index]];
        name.reserve(entry.Path.size() + entry.FileName.size());
        name.append(entry.Path).append(entry.FileName);
    }
    return names;
}

void EntryListModel::setCaption(int column, const QString &caption)
{
    // An unchanged caption emits no header signal.
    if (column < 0 || column >= ColumnCount || m_captions[column] == caption)
        return;
    m_captions[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int EntryListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int EntryListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// A folder's own entry (stored as "docs/" by many ZIP writers) has no file name. It is shown
// under the folder's last name with a folder picture instead of as a blank row; the entry itself,
// and every name handed to the directory, stay as listed.
bool EntryListModel::isFolderEntry(const ContentType &entry)
{
    return entry.FileName.isEmpty() && !entry.Path.isEmpty();
}

QString EntryListModel::folderEntryCaption(const ContentType &entry)
{
    // One trailing slash is cut before the last segment is taken: "docs/img/" shows "img", "docs/"
    // shows "docs".
    const QStringView path =
        QStringView(entry.Path.text()).chopped(entry.Path.endsWith(u'/') ? 1 : 0);
    return path.mid(path.lastIndexOf(u'/') + 1).toString();
}

QIcon EntryListModel::folderIcon() const
{
    static const QFileIconProvider provider;
    // Built once per model and kept in m_folderIcon; the theme's "folder" icon wins over the
    // provider's picture.
    if (m_folderIcon.isNull())
        m_folderIcon =
            QIcon::fromTheme(QStringLiteral("folder"), provider.icon(QFileIconProvider::Folder));
    return m_folderIcon;
}

QIcon EntryListModel::iconFor(const ContentType &entry) const
{
    const int index = entry.IconIndex;
    auto found = m_icons.constFind(index);
    if (found != m_icons.constEnd())
        return *found;
    static const QFileIconProvider provider;
    const QString name = m_iconNames.value(index);
    const QIcon fallback =
        provider.icon(index == 0 ? QFileIconProvider::Folder : QFileIconProvider::File);
    const QIcon icon = name.isEmpty() ? fallback : QIcon::fromTheme(name, fallback);
    // The fallback is cached too, so each icon index is resolved once per name list.
    m_icons.insert(index, icon);
    return icon;
}

QVariant EntryListModel::data(const QModelIndex &index, int role) const
{
    // Rows past m_rows, possible after a reset, answer an empty value.
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return {};
    const ContentType &entry = entryAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == NameColumn && isFolderEntry(entry))
            return folderEntryCaption(entry);
        return columnText(entry, index.column());
    case Qt::DecorationRole:
        if (index.column() != NameColumn)
            return {};
        return isFolderEntry(entry) ? folderIcon() : QVariant(iconFor(entry));
    case Qt::TextAlignmentRole:
        // Only the Size column is right-aligned; packed size and ratio stay left.
        return index.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // value() answers an empty caption for a section outside the list.
    return m_captions.value(section);
}
