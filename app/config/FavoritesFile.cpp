/*
 * Reads and writes the favorites tree file and reads the mask file, both as UTF-8 lines. textLines
 * does the shared line splitting: Read turns leading tabs into node levels, Write writes the same
 * form back with CR LF endings, and ReadFilter keeps each line as one mask.
 */
#include "app/config/FavoritesFile.h"

#include "engine/KestraError.h"

#include <QFile>
#include <QSaveFile>

namespace {

QStringList textLines(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    // CR LF and LF endings both split the same way.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Only the one empty piece left by the final line break is dropped; blank lines inside the
    // file stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

namespace FavoritesFile {

QList<FavoriteNode> Read(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QList<FavoriteNode> nodes;
    for (const QString &line : textLines(in.readAll())) {
        int level = 0;
        // The level is the count of leading tabs; the rest of the line, other spaces included, is
        // the node's text.
        while (level < line.size() && line[level] == QLatin1Char('\t'))
            ++level;
        // A line that is empty or holds only tabs is skipped.
        if (level == line.size())
            continue; // a blank line names nothing
        nodes.append({line.mid(level), level});
    }
    return nodes;
}

void Write(const QString &file, const QList<FavoriteNode> &nodes)
{
    QByteArray bytes;
    for (const FavoriteNode &node : nodes)
        bytes += QByteArray(node.Level, '\t') + node.Text.toUtf8() + "\r\n";
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old favorites in place.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EInOutError(QStringLiteral("Cannot write \"%1\"").arg(file));
}

QStringList ReadFilter(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\"").arg(file));
    QStringList masks;
    for (const QString &line : textLines(in.readAll()))
        masks << line.left(255);
    if (masks.isEmpty())
        masks << QString();
    return masks;
}

} // namespace FavoritesFile
