#pragma once
// Cuts a console program's output into lines the way a console shows it. A carriage return ends
// a line, and the next line then takes its place unless a line feed comes first: a program that
// redraws its progress with bare carriage returns leaves only the last version. A line feed
// after a carriage return only marks the next line as new; a line feed on its own (how programs
// end lines here) also ends the line. A line reaching MaxLineLength characters ends there and the
// rest goes on in a new line.

#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <functional>

class ConsoleLineSplitter
{
public:
    static constexpr int MaxLineLength = 256;

    // onLine, when given, sees each line as it ends (a rewritten line is seen again).
    explicit ConsoleLineSplitter(QStringList &lines,
                                 std::function<void(const QString &)> onLine = {});

    // Bytes as the program wrote them (UTF-8; a character split between blocks is kept whole).
    void addBytes(const char *data, qsizetype size);
    void addText(QStringView text);
    // Ends the pending line once more, as when the output has ended: this adds or replaces a last
    // line, possibly empty.
    void finish();

private:
    void endLine();

    QStringList &m_lines;
    std::function<void(const QString &)> m_onLine;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_line;
    bool m_nextIsNew = true;
    bool m_afterCarriageReturn = false;
    bool m_justCut = false; // the last character filled a line to the limit
};
