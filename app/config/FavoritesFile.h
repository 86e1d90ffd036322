#pragma once
// The favorites files. "favorites.ini" holds the favorites tree, one node per line in tree order
// (each node followed by its children): as many tabs as the node's level, then its text, then
// CR LF. "favorites.filter" holds the file masks the favorites window offers, one per line.

#include <QList>
#include <QString>
#include <QStringList>

struct FavoriteNode
{
    QString Text;
    int Level = 0; // 0 a section, 1 a favorite folder

    bool operator==(const FavoriteNode &other) const = default;
};

namespace FavoritesFile {

// The nodes of file; empty when it does not exist.
QList<FavoriteNode> Read(const QString &file);
// Writes nodes to file; throws EInOutError when it cannot.
void Write(const QString &file, const QList<FavoriteNode> &nodes);
// The masks of a filter file, in file order, each cut to 255 characters. An empty file gives one
// empty mask. Throws EInOutError when the file cannot be read.
QStringList ReadFilter(const QString &file);

} // namespace FavoritesFile
