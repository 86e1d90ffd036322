/*
 * Reads an archiver script's INI text with SimpleIni into a two-level hash whose section and key
 * names are upper-cased, and expands a command template from it. ExtensionScript::expand runs an
 * Expander over the operation's Commands entry. The Expander walks the "%" pairs, keeps one
 * running length over every piece, and keeps a stack of the placeholder names open at the moment
 * to refuse cycles. The resulting pieces are then joined into parameterText and cut into arguments
 * by splitWords.
 */
#include "adapters/extension/ExtensionScript.h"

// UTF-8 throughout; no wide-character converter is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <list>

#include <QFile>

namespace {

// One piece of an expanded template: script text (split into words later) or an outside value.
struct Piece
{
    QString text;
    bool literal = false;
};

class Expander
{
public:
    Expander(const ExtensionScript &script, const ScriptValues &values)
        : m_script(script), m_values(values)
    {
    }

    // Scans pairs of "%" from position: the text before an opening "%" is added as script text and
    // the name up to the closing "%" is resolved. An unclosed "%" fails the whole expansion. For
    // example, "a %X% b" adds "a ", resolves X, then adds " b" when no further "%" is found.
    bool expand(const QString &text, QStringList &active)
    {
        qsizetype position = 0;
        for (;;) {
            const qsizetype open = text.indexOf(QLatin1Char('%'), position);
            if (open < 0) {
                return add({text.mid(position), false});
            }
            const qsizetype close = text.indexOf(QLatin1Char('%'), open + 1);
            if (close < 0)
                return false;
            if (!add({text.mid(position, open - position), false}))
                return false;
            if (!placeholder(text.mid(open + 1, close - open - 1), active))
                return false;
            position = close + 1;
        }
    }

    // Read by ExtensionScript::expand after expand returns; program keeps the last EXEPATH or
    // UNEXEPATH met, even when expansion failed afterwards.
    QList<Piece> pieces;
    QString program;

private:
    bool add(const Piece &piece)
    {
        // The length counts every piece, literal values included, so a long outside value can also
        // make the command malformed.
        m_length += piece.text.size();
        if (m_length > ExtensionScript::MaxCommandLength)
            return false;
        if (!piece.text.isEmpty())
            pieces.append(piece);
        return true;
    }

    // Script text that is itself expanded, refused when it names itself on the way.
    bool nested(const QString &name, const QString &text, QStringList &active)
    {
        // active starts with the operation word, so LIST naming %LIST% is refused. The depth limit
        // counts that first word too.
        if (active.contains(name) || active.size() >= ExtensionScript::MaxDepth)
            return false;
        active.append(name);
        const bool ok = expand(text, active);
        active.removeLast();
        return ok;
    }

    bool placeholder(const QString &name, QStringList &active)
    {
        static const QStringList commandWords = {
            QStringLiteral("LIST"), QStringLiteral("EXTRACT"), QStringLiteral("TEST"),
            QStringLiteral("ADD"),  QStringLiteral("DELETE"),  QStringLiteral("SFX")};
        // A command word inside a template expands that other command's text in place.
        if (commandWords.contains(name))
            return nested(name, m_script.value(QStringLiteral("Commands"), name), active);
        if (name == QLatin1String("EXEPATH") || name == QLatin1String("UNEXEPATH")) {
            // Adds no text; it only names the program to run.
            program = m_script.value(QStringLiteral("Paths"), name);
            return true;
        }
        if (name == QLatin1String("ARCHIVE-NAME"))
            return add({m_values.archiveName, true});
        if (name == QLatin1String("ARCHIVE-EXT"))
            return add({m_values.archiveExt, true});
        if (name == QLatin1String("ADDFILE") || name == QLatin1String("FILE2ADD"))
            return add({m_values.addFile, true});
        if (name == QLatin1String("EXTRACTTO"))
            return add({m_values.extractTo, true});
        if (name == QLatin1String("FILE2EXTR"))
            return add({m_values.fileToExtract, true});
        if (name == QLatin1String("FILE2DEL"))
            return add({m_values.fileToDelete, true});
        if (name == QLatin1String("PASSWORD"))
            return add({m_values.password, true});
        if (name == QLatin1String("OPTIONS")) {
            // The password option is emitted only with a non-empty password and encrypt set. The
            // blank put before it keeps USEPASSWORD a word of its own unless a quote is open.
            if (m_values.password.isEmpty() || !m_values.encrypt)
                return true;
            // USEPASSWORD is nested under the name OPTIONS, so a USEPASSWORD text naming %OPTIONS%
            // is refused.
            return add({QStringLiteral(" "), false}) &&
                   nested(name,
                          m_script.value(QStringLiteral("Strings"), QStringLiteral("USEPASSWORD")),
                          active);
        }
        // Any other name is looked up in Strings; a missing key expands to nothing, so an unknown
        // placeholder simply vanishes.
        return nested(name, m_script.value(QStringLiteral("Strings"), name), active);
    }

    const ExtensionScript &m_script;
    const ScriptValues &m_values;
    qsizetype m_length = 0;
};

// Script text splits at blanks outside double quotes; outside values join the word they are in.
QStringList splitWords(const QList<Piece> &pieces)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    // The quote state carries across pieces, and the quote marks themselves are dropped. Example:
    // `-o"`, literal `my dir`, `" x` gives the words `-omy dir` and `x`. A bare "" still yields an
    // empty word, because it sets inWord.
    for (const Piece &piece : pieces) {
        if (piece.literal) {
            word += piece.text;
            inWord = true;
            continue;
        }
        for (const QChar c : piece.text) {
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
                inWord = true;
            } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
                if (inWord)
                    words.append(word);
                word.clear();
                inWord = false;
            } else {
                word += c;
                inWord = true;
            }
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

// Values in double or single quotes lose them, as the platform's INI reading does elsewhere.
QString unquoted(QString text)
{
    // Only one matching pair at both ends is removed; a lone quote character is left as it is.
    if (text.size() >= 2 &&
        ((text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) ||
         (text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\''))))) {
        text = text.mid(1, text.size() - 2);
    }
    return text;
}

} // namespace

ExtensionScript::ExtensionScript(const QString &path)
{
    // The SimpleIni flags are UTF-8 text, no multiple values per key, and no multi-line values.
    CSimpleIniA ini(true, false, false);
    QFile file(path);
    // On an unopenable file or unparsable data, m_sections stays empty, so every lookup answers
    // its fallback.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (ini.LoadData(bytes.constData(), size_t(bytes.size())) < 0)
        return;
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const CSimpleIniA::Entry &section : sections) {
        // Sections whose names differ only in case merge into one hash, and a later key with the
        // same upper-cased name replaces the earlier one.
        QHash<QString, QString> &keys = m_sections[QString::fromUtf8(section.pItem).toUpper()];
        CSimpleIniA::TNamesDepend names;
        ini.GetAllKeys(section.pItem, names);
        for (const CSimpleIniA::Entry &name : names) {
            const char *text = ini.GetValue(section.pItem, name.pItem, "");
            keys.insert(QString::fromUtf8(name.pItem).toUpper(),
                        unquoted(QString::fromUtf8(text).trimmed()));
        }
    }
}

QString ExtensionScript::value(const QString &section, const QString &key,
                               const QString &fallback) const
{
    const auto found = m_sections.constFind(section.toUpper());
    if (found == m_sections.cend())
        return fallback;
    const auto value = found->constFind(key.toUpper());
    return value == found->cend() ? fallback : *value;
}

int ExtensionScript::integer(const QString &section, const QString &key, int fallback) const
{
    bool ok = false;
    // A missing key reads as an empty text, which fails toInt and so gives fallback.
    const int number = value(section, key).toInt(&ok);
    return ok ? number : fallback;
}

QString ExtensionScript::operationWord(OperationType op)
{
    switch (op) {
    case _OpList:
        return QStringLiteral("LIST");
    case _OpExtract:
        return QStringLiteral("EXTRACT");
    case _OpTest:
        return QStringLiteral("TEST");
    case _OpAdd:
        return QStringLiteral("ADD");
    case _OpDelete:
        return QStringLiteral("DELETE");
    case _OpSfx:
        return QStringLiteral("SFX");
    default:
        return QString();
    }
}

bool ExtensionScript::enables(OperationType op) const
{
    const QString word = operationWord(op);
    // Only exactly 1 enables; any other number or text leaves the operation off.
    return !word.isEmpty() && integer(QStringLiteral("Features"), word, 0) == 1;
}

int ExtensionScript::mode() const
{
    return integer(QStringLiteral("Commands"), QStringLiteral("MODE"), 0);
}

QString ExtensionScript::download() const
{
    return value(QStringLiteral("Info"), QStringLiteral("DOWNLOAD"), QStringLiteral("<none>"));
}

ScriptCommand ExtensionScript::expand(OperationType op, const ScriptValues &values) const
{
    ScriptCommand command;
    const QString word = operationWord(op);
    Expander expander(*this, values);
    QStringList active{word};
    const bool ok = expander.expand(value(QStringLiteral("Commands"), word), active);
    command.program = expander.program;
    // A malformed command still carries any program found before the failure, with the single
    // argument "Error!".
    if (!ok) {
        command.malformed = true;
        command.parameterText = QStringLiteral("Error!");
        command.arguments = QStringList{command.parameterText};
        return command;
    }
    // The pieces are joined unsplit, so script quotes stay in parameterText.
    for (const Piece &piece : expander.pieces)
        command.parameterText += piece.text;
    command.arguments = splitWords(expander.pieces);
    return command;
}
