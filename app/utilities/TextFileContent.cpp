/*
 * Turns file bytes into the editor's text and back again. read loads up to a limit and passes the
 * bytes to decode. decode picks the encoding in order: byte-order mark, a UTF-16 guess from zero
 * bytes, strict UTF-8, then Windows-1252. It also cuts a partial read at its last line and folds
 * line breaks to "\n". The kind, encoding name, mark flag and line break it records are what
 * encode uses to write the text back the same way.
 */
#include "app/utilities/TextFileContent.h"

#include "engine/KestraError.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

namespace {

// Windows-1252 at 0x80..0x9F; 0 where the code page leaves a byte undefined (kept as Latin-1).
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

QString fromCp1252(const QByteArray &bytes)
{
    // Latin-1 gives every byte a character. Only the defined slots of 0x80..0x9F are then swapped
    // for the table's characters.
    QString text = QString::fromLatin1(bytes);
    for (QChar &c : text)
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9F && Cp1252High[c.unicode() - 0x80])
            c = QChar(Cp1252High[c.unicode() - 0x80]);
    return text;
}

// Empty when text holds a character Windows-1252 cannot hold.
std::optional<QByteArray> toCp1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Characters that are their own byte pass through, including the undefined slots that
        // fromCp1252 kept as Latin-1. Anything else must be in the table, and its index gives the
        // byte, so index 5 becomes 0x85.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF) ||
            (u >= 0x80 && u <= 0x9F && !Cp1252High[u - 0x80])) {
            out.append(char(u));
            continue;
        }
        const auto at = std::find(Cp1252High.begin(), Cp1252High.end(), u);
        if (at == Cp1252High.end())
            return std::nullopt;
        out.append(char(0x80 + (at - Cp1252High.begin())));
    }
    return out;
}

// UTF-16 without a byte-order mark: most characters of ordinary text have a zero high byte.
std::optional<QStringConverter::Encoding> guessUtf16(const QByteArray &bytes)
{
    const qsizetype pairs = std::min<qsizetype>(bytes.size() / 2, 4096);
    if (pairs < 4)
        return std::nullopt;
    qsizetype evenZeros = 0, oddZeros = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        evenZeros += bytes[2 * i] == 0;
        oddZeros += bytes[2 * i + 1] == 0;
    }
    // With 100 pairs, little-endian needs at least 40 zero odd bytes and fewer than 5 zero even
    // bytes; big-endian is the mirror. Only the first 4096 pairs are counted, and fewer than 4
    // give no guess.
    if (oddZeros * 10 >= pairs * 4 && evenZeros * 20 < pairs)
        return QStringConverter::Utf16LE;
    if (evenZeros * 10 >= pairs * 4 && oddZeros * 20 < pairs)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

QString lineBreakOf(const QString &text)
{
    const qsizetype at = text.indexOf(QLatin1Char('\r'));
    if (at < 0)
        return QStringLiteral("\n");
    // The first "\r" decides: "a\r\nb" gives "\r\n" and "a\rb" gives "\r". Text with no "\r"
    // counts as "\n".
    return at + 1 < text.size() && text[at + 1] == QLatin1Char('\n') ? QStringLiteral("\r\n")
                                                                     : QStringLiteral("\r");
}

} // namespace

TextFileContent TextFileContent::read(const QString &file, qint64 limit)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open ") + file + QStringLiteral(": ") +
                          input.errorString());
    const qint64 size = input.size();
    // For example, a 5000-byte file with a limit of 4096 reads 4096 bytes and is partial; fileSize
    // below still records 5000.
    const bool partial = size > limit;
    QByteArray bytes = input.read(partial ? limit : size);
    if (input.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read ") + file + QStringLiteral(": ") +
                          input.errorString());
    TextFileContent content = decode(bytes, partial);
    content.fileSize = size;
    return content;
}

TextFileContent TextFileContent::decode(const QByteArray &bytes, bool partial)
{
    TextFileContent content;
    content.fileSize = bytes.size();
    content.partial = partial;
    // Rich text is recognised but not decoded, so text stays empty.
    if (bytes.startsWith("{\\rtf")) {
        content.kind = Kind::Rich;
        return content;
    }

    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    // encodingForData answers here from a byte-order mark, so a found encoding means a mark. A
    // UTF-16 guess below keeps the flag false, and encode then writes no mark.
    content.byteOrderMark = encoding.has_value();
    if (!encoding)
        encoding = guessUtf16(bytes);
    if (encoding) {
        // The decoder drops the byte-order mark.
        QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
        content.text = decoder(bytes);
        content.encodingName = QString::fromLatin1(QStringConverter::nameForEncoding(*encoding));
    } else {
        // A partial read may stop inside a UTF-8 sequence: decide on the whole lines only.
        QByteArray whole = bytes;
        if (partial) {
            const qsizetype lastBreak = whole.lastIndexOf('\n');
            if (lastBreak >= 0)
                whole.truncate(lastBreak + 1);
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        content.text = utf8(whole);
        content.encodingName = QStringLiteral("UTF-8");
        // Any invalid UTF-8 sequence in the kept bytes sends the whole text to Windows-1252, which
        // decodes every byte.
        if (utf8.hasError()) {
            content.text = fromCp1252(whole);
            content.encodingName = QStringLiteral("Windows-1252");
        }
    }
    if (partial) {
        // End on a whole line; a multi-byte character cut by the limit goes with it.
        const qsizetype lastBreak = content.text.lastIndexOf(QLatin1Char('\n'));
        if (lastBreak >= 0)
            content.text.truncate(lastBreak + 1);
    }
    content.lineBreak = lineBreakOf(content.text);
    if (content.lineBreak != QLatin1String("\n")) {
        // "\r\n" is folded first, so each pair becomes one "\n" rather than two.
        content.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        content.text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    // A zero character ends a line in the editor; show it as a visible mark.
    content.text.replace(QChar(0), QChar(0x2400));
    return content;
}

QByteArray TextFileContent::encode(const QString &text) const
{
    QString withBreaks = text;
    if (lineBreak != QLatin1String("\n"))
        withBreaks.replace(QLatin1Char('\n'), lineBreak);
    // QStringEncoder is not asked for Windows-1252; toCp1252 does that work, and UTF-8 is used
    // when a character does not fit.
    if (encodingName == QLatin1String("Windows-1252")) {
        if (const std::optional<QByteArray> bytes = toCp1252(withBreaks))
            return *bytes;
        return withBreaks.toUtf8();
    }
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForName(encodingName.toLatin1().constData());
    // An encoding name that Qt does not know is written as UTF-8.
    QStringEncoder encoder(encoding.value_or(QStringConverter::Utf8),
                           byteOrderMark ? QStringConverter::Flag::WriteBom
                                         : QStringConverter::Flag::Default);
    return encoder(withBreaks);
}
