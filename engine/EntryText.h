#pragma once
// The two text types of an entry record that are not its own name. A listing of a million
// entries holds a million records: a QString member is 24 bytes whether or not its text is
// shared, and a CRC kept as text costs an allocation per entry. These types keep the record
// small and read like the QString they stand for.
//
// SharedText: a text most entries share with many others (the folder, the type name, the
// archive's name). One pointer to a reference-counted text; entries that were given the same
// SharedText share its text, and the empty text costs nothing.
//
// CrcText: the CRC as text. Up to eight upper-case hexadecimal digits (what nearly every adapter
// gives) are held as the number and its digit count; any other text is held as it is.

#include <QAtomicInt>
#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

#include <utility>

class SharedText
{
public:
    SharedText() noexcept = default;
    SharedText(const QString &text) : m_node(text.isEmpty() ? nullptr : new Node(text)) {}
    SharedText(const char *text) : SharedText(QString::fromUtf8(text)) {}
    SharedText(const SharedText &other) noexcept : m_node(other.m_node)
    {
        if (m_node)
            m_node->ref.ref();
    }
    SharedText(SharedText &&other) noexcept : m_node(std::exchange(other.m_node, nullptr)) {}
    SharedText &operator=(const SharedText &other) noexcept
    {
        SharedText copy(other);
        std::swap(m_node, copy.m_node);
        return *this;
    }
    SharedText &operator=(SharedText &&other) noexcept
    {
        std::swap(m_node, other.m_node);
        return *this;
    }
    SharedText &operator=(const QString &text) { return *this = SharedText(text); }
    SharedText &operator=(const char *text) { return *this = SharedText(text); }
    ~SharedText()
    {
        if (m_node && !m_node->ref.deref())
            delete m_node;
    }

    const QString &text() const noexcept { return m_node ? m_node->text : emptyText(); }
    operator const QString &() const noexcept { return text(); }

    // The QString reading members the callers use.
    bool isEmpty() const noexcept { return !m_node; }
    qsizetype size() const noexcept { return text().size(); }
    bool startsWith(const QString &prefix, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        return text().startsWith(prefix, cs);
    }
    bool startsWith(QChar c) const { return text().startsWith(c); }
    bool endsWith(QChar c) const { return text().endsWith(c); }
    bool endsWith(const QString &suffix, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        return text().endsWith(suffix, cs);
    }
    qsizetype indexOf(QChar c, qsizetype from = 0) const { return text().indexOf(c, from); }
    QString left(qsizetype n) const { return text().left(n); }

    // Whether both hold the very same text object (equal texts made apart do not).
    bool isSharedWith(const SharedText &other) const noexcept { return m_node == other.m_node; }

    friend bool operator==(const SharedText &a, const SharedText &b) noexcept
    {
        return a.m_node == b.m_node || a.text() == b.text();
    }
    friend bool operator!=(const SharedText &a, const SharedText &b) noexcept { return !(a == b); }
    friend bool operator==(const SharedText &a, const QString &b) noexcept { return a.text() == b; }
    friend bool operator!=(const SharedText &a, const QString &b) noexcept { return a.text() != b; }
    friend bool operator==(const QString &a, const SharedText &b) noexcept { return a == b.text(); }
    friend bool operator!=(const QString &a, const SharedText &b) noexcept { return a != b.text(); }
    friend bool operator==(const SharedText &a, const char *b)
    {
        return a.text() == QString::fromUtf8(b);
    }
    friend bool operator!=(const SharedText &a, const char *b) { return !(a == b); }
    friend QString operator+(const SharedText &a, const QString &b) { return a.text() + b; }
    friend QString operator+(const QString &a, const SharedText &b) { return a + b.text(); }
    friend QString operator+(const SharedText &a, const SharedText &b)
    {
        return a.text() + b.text();
    }

private:
    struct Node
    {
        explicit Node(const QString &value) : text(value) {}
        QAtomicInt ref{1};
        QString text;
    };
    static const QString &emptyText() noexcept
    {
        static const QString empty;
        return empty;
    }

    Node *m_node = nullptr;
};

Q_DECLARE_TYPEINFO(SharedText, Q_RELOCATABLE_TYPE);

inline size_t qHash(const SharedText &text, size_t seed = 0) noexcept
{
    return qHash(QStringView(text.text()), seed);
}

class CrcText
{
public:
    CrcText() noexcept = default;
    CrcText(const QString &text)
    {
        const qsizetype length = text.size();
        quint32 value = 0;
        bool digits = length > 0 && length <= 8;
        for (qsizetype i = 0; digits && i < length; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c >= u'0' && c <= u'9')
                value = value << 4 | quint32(c - u'0');
            else if (c >= u'A' && c <= u'F')
                value = value << 4 | quint32(c - u'A' + 10);
            else
                digits = false;
        }
        if (digits) {
            m_value = value;
            m_digits = quint8(length);
        } else {
            m_other = text;
        }
    }
    CrcText(const char *text) : CrcText(QString::fromUtf8(text)) {}

    // The value as digits upper-case hexadecimal digits (1-8), leading zeros included.
    static CrcText fromValue(quint32 value, int digits = 8)
    {
        CrcText crc;
        crc.m_value = digits < 8 ? value & ((1u << 4 * digits) - 1) : value;
        crc.m_digits = quint8(qBound(1, digits, 8));
        return crc;
    }

    QString toString() const
    {
        if (m_digits == 0)
            return m_other.text();
        QString text(m_digits, Qt::Uninitialized);
        writeDigits(reinterpret_cast<char16_t *>(text.data()));
        return text;
    }
    // The text without making a string: a number is written into buffer.
    QStringView view(char16_t (&buffer)[8]) const
    {
        if (m_digits == 0)
            return m_other.text();
        writeDigits(buffer);
        return QStringView(buffer, m_digits);
    }
    operator QString() const { return toString(); }

    bool isEmpty() const noexcept { return m_digits == 0 && m_other.isEmpty(); }
    qsizetype size() const noexcept { return m_digits != 0 ? m_digits : m_other.size(); }
    // Whether the text is hexadecimal digits, and their value.
    bool isNumber() const noexcept { return m_digits != 0; }
    quint32 value() const noexcept { return m_value; }

    friend bool operator==(const CrcText &a, const CrcText &b)
    {
        if (a.m_digits != 0 || b.m_digits != 0)
            return a.m_digits == b.m_digits && a.m_value == b.m_value;
        return a.m_other == b.m_other;
    }
    friend bool operator!=(const CrcText &a, const CrcText &b) { return !(a == b); }
    friend bool operator==(const CrcText &a, const QString &b) { return a == CrcText(b); }
    friend bool operator!=(const CrcText &a, const QString &b) { return !(a == b); }
    friend bool operator==(const CrcText &a, const char *b) { return a == CrcText(b); }
    friend bool operator!=(const CrcText &a, const char *b) { return !(a == b); }

private:
    void writeDigits(char16_t *out) const
    {
        for (int i = m_digits - 1, shift = 0; i >= 0; --i, shift += 4)
            out[i] = u"0123456789ABCDEF"[(m_value >> shift) & 0xF];
    }

    quint32 m_value = 0;
    quint8 m_digits = 0; // 1-8: the text is m_value in that many digits; 0: m_other
    SharedText m_other;
};

Q_DECLARE_TYPEINFO(CrcText, Q_RELOCATABLE_TYPE);
