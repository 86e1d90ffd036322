#pragma once
// The text of a file as the text viewer shows it: the encoding found from a byte-order mark,
// from the zero bytes of UTF-16 without a mark, or from UTF-8's rules, with Windows-1252 (a
// superset of Latin-1) for anything else; rich text recognised by its "{\rtf" opening. Line
// breaks of every kind become "\n"; the one the file used is remembered for writing back.

#include <QByteArray>
#include <QString>
#include <QStringConverter>

struct TextFileContent
{
    enum class Kind { Plain, Rich };

    Kind kind = Kind::Plain;
    QString text;               // decoded text (plain text only)
    QString encodingName;       // "UTF-8", "UTF-16LE", "Windows-1252", ...
    bool byteOrderMark = false; // the file began with a byte-order mark
    QString lineBreak = QStringLiteral("\n");
    qint64 fileSize = 0;
    bool partial = false; // only the first ShownLimit bytes were read

    // Reads at most limit bytes of file (a partial read ends at its last whole line). Throws
    // EInOutError when the file cannot be read.
    static TextFileContent read(const QString &file, qint64 limit);
    // Decodes bytes (a whole file, or its first part when partial).
    static TextFileContent decode(const QByteArray &bytes, bool partial);

    // text with its original line breaks, encoded as it was read. A single-byte text that holds
    // characters Windows-1252 cannot hold is written as UTF-8 instead, so nothing is lost.
    QByteArray encode(const QString &text) const;
};
