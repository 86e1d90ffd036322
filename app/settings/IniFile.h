#pragma once
// A Windows-style INI file held in memory: sections and keys compared without regard to case,
// values kept as written, the order of sections and keys kept. Booleans are "1" and "0" and
// read back as true for any integer but 0.

#include <QString>
#include <QStringList>
#include <memory>

class IniFile
{
public:
    IniFile();
    // Loads path when it exists; a missing or unreadable file leaves the file empty.
    explicit IniFile(const QString &path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    QString path() const { return m_path; }
    // Writes the file to path() (or another path); throws EInOutError when it cannot.
    void save() const;
    void saveAs(const QString &path) const;

    bool hasKey(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key,
                       const QString &fallback = QString()) const;
    // A value that is not a decimal integer reads as fallback.
    int readInteger(const QString &section, const QString &key, int fallback) const;
    bool readBool(const QString &section, const QString &key, bool fallback) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    // Keys of a section in file order.
    QStringList keys(const QString &section) const;
    void eraseSection(const QString &section);

private:
    struct Data;
    std::unique_ptr<Data> m_data;
    QString m_path;
};
