#include "adapters/extension/ConsoleLineSplitter.h"

ConsoleLineSplitter::ConsoleLineSplitter(QStringList &lines,
                                         std::function<void(const QString &)> onLine)
    : m_lines(lines), m_onLine(std::move(onLine))
{
}

void ConsoleLineSplitter::addBytes(const char *data, qsizetype size)
{
    const QString text = m_decoder.decode(QByteArrayView(data, size));
    addText(text);
}

void ConsoleLineSplitter::addText(QStringView text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\r')) {
            // A line cut at the length limit has already ended where its line break comes.
            if (!m_justCut)
                endLine();
            m_afterCarriageReturn = true;
            continue;
        }
        if (c == QLatin1Char('\n')) {
            if (!m_afterCarriageReturn && !m_justCut)
                endLine();
            m_nextIsNew = true;
            m_afterCarriageReturn = false;
            m_justCut = false;
            continue;
        }
        m_afterCarriageReturn = false;
        m_justCut = false;
        m_line.append(c);
        if (m_line.size() >= MaxLineLength) {
            // The rest of a long line is a line of its own, never a rewrite of this one.
            m_nextIsNew = true;
            endLine();
            m_nextIsNew = true;
            m_justCut = true;
        }
    }
}

void ConsoleLineSplitter::finish()
{
    endLine();
}

void ConsoleLineSplitter::endLine()
{
    if (m_nextIsNew || m_lines.isEmpty())
        m_lines.append(m_line);
    else
        m_lines.last() = m_line;
    m_nextIsNew = false;
    const QString ended = m_line;
    m_line.clear();
    if (m_onLine)
        m_onLine(ended);
}
