/*
 * Turns registry text into handler calls in two passes. First, logicalLines splits the text into
 * lines, drops each trailing carriage return and, for RegEdit, joins continued lines. Then
 * readRegistryText checks the RegEdit header and splits each key line into a root, a key and a
 * removal flag. Under an accepted key, it parses each value line into a name and the raw data
 * after "=". readRegistryQuoted, which reads the quoted names, is also declared in the header for
 * other callers. Lines that fit no form are passed over without any error.
 */
#include "platform/RegistryText.h"

#include <QStringList>

namespace {

// The lines of text; in a RegEdit file a line ending in "\" goes on in the next one (long hex
// data), except a key line.
QStringList logicalLines(const QString &text, RegistryDialect dialect)
{
    QStringList lines;
    QString pending;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (dialect == RegistryDialect::Store) {
            lines << line;
            continue;
        }
        // A continued line keeps its own leading blanks only when it starts the group; later
        // pieces are trimmed, so "hex:01,\" followed by "  02" join as "hex:01,02".
        line = pending + (pending.isEmpty() ? line : line.trimmed());
        pending.clear();
        if (line.endsWith(QLatin1Char('\\')) && !line.trimmed().startsWith(QLatin1Char('['))) {
            pending = line.left(line.size() - 1);
            continue;
        }
        lines << line;
    }
    // A last line still ending in "\" is kept, without that backslash.
    if (!pending.isEmpty())
        lines << pending;
    return lines;
}

void skipBlanks(const QString &line, int &pos, RegistryDialect dialect)
{
    if (dialect == RegistryDialect::RegEdit)
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
}

} // namespace

std::optional<QString> readRegistryQuoted(const QString &line, int &pos, RegistryDialect dialect)
{
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return std::nullopt;
    QString out;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == QLatin1Char('"')) {
            ++pos;
            return out;
        }
        // A backslash as the very last character is kept as itself, and the text then ends
        // unclosed, giving nullopt.
        if (c == QLatin1Char('\\') && pos + 1 < line.size()) {
            const QChar next = line[++pos];
            // Only Store turns \n and \r into line breaks; any other escaped character, such as \"
            // or \\, is taken as it is in both dialects.
            if (dialect == RegistryDialect::Store && next == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (dialect == RegistryDialect::Store && next == QLatin1Char('r'))
                out += QLatin1Char('\r');
            else
                out += next;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

bool readRegistryText(const QString &text, RegistryDialect dialect,
                      const RegistryTextHandler &handler)
{
    const QStringList lines = logicalLines(text, dialect);
    qsizetype first = 0;
    if (dialect == RegistryDialect::RegEdit) {
        // Blank lines may come before the header; a text of nothing but blank lines is rejected
        // just like a wrong header.
        while (first < lines.size() && lines[first].trimmed().isEmpty())
            ++first;
        if (first == lines.size())
            return false;
        const QString header = lines[first].trimmed();
        if (header != QLatin1String("REGEDIT4") &&
            header != QLatin1String("Windows Registry Editor Version 5.00"))
            return false;
        ++first;
    }
    // Whether the value lines go to a key: none before the first key line.
    bool inKey = false;
    for (qsizetype i = first; i < lines.size(); ++i) {
        // Store lines are not trimmed, so an indented "[...]" there is not a key line.
        const QString line = dialect == RegistryDialect::RegEdit ? lines[i].trimmed() : lines[i];
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            QString full = line.mid(1, line.size() - 2);
            // For example, "[-HKEY_CURRENT_USER\Software\A]" gives root "HKEY_CURRENT_USER", key
            // "Software\A" and remove true, while "[HKEY_CLASSES_ROOT]" gives an empty key.
            const bool remove = full.startsWith(QLatin1Char('-'));
            if (remove)
                full.remove(0, 1);
            const int slash = full.indexOf(QLatin1Char('\\'));
            inKey = handler.key(slash < 0 ? full : full.left(slash),
                                slash < 0 ? QString() : full.mid(slash + 1), remove);
            continue;
        }
        // Values before any key line, or under a key the handler refused, are dropped until the
        // next key line.
        if (!inKey)
            continue;
        int pos = 0;
        QString name;
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else {
            const auto parsed = readRegistryQuoted(line, pos, dialect);
            if (!parsed)
                continue;
            name = *parsed;
        }
        skipBlanks(line, pos, dialect);
        // Store needs "=" right after the name; RegEdit also takes "\"A\" = x" and hands on "x".
        if (pos >= line.size() || line[pos] != QLatin1Char('='))
            continue;
        ++pos;
        skipBlanks(line, pos, dialect);
        handler.value(name, line.mid(pos));
    }
    return true;
}
