/*
 * Wraps a SimpleIni document behind a private Data struct, so callers see only QString, and each
 * string crosses to the library as UTF-8 and back. The file is loaded once in the constructor and
 * written only by save or saveAs, so edits stay in memory until then.
 */
#include "app/settings/IniFile.h"

#include "engine/KestraError.h"

#include <QFile>
// UTF-8 throughout; no wide-character converter is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <list>

struct IniFile::Data
{
    // Case-insensitive sections and keys, UTF-8 text, one value per key.
    CSimpleIniA ini{true, false, false};
};

IniFile::IniFile() : m_data(std::make_unique<Data>()) {}

IniFile::IniFile(const QString &path) : m_data(std::make_unique<Data>()), m_path(path)
{
    // LoadFile's result is not checked; a file that fails to load leaves the document empty.
    if (QFile::exists(path))
        m_data->ini.LoadFile(QFile::encodeName(path).constData());
}

IniFile::~IniFile() = default;

void IniFile::save() const
{
    saveAs(m_path);
}

void IniFile::saveAs(const QString &path) const
{
    // false writes no UTF-8 byte-order mark; a negative SI_Error means the write failed.
    if (m_data->ini.SaveFile(QFile::encodeName(path).constData(), false) < 0)
        throw EInOutError(QStringLiteral("Cannot write \"%1\"").arg(path));
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    // A null default separates a missing key from one whose value is empty.
    return m_data->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr) !=
           nullptr;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &fallback) const
{
    const char *value =
        m_data->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    return value ? QString::fromUtf8(value) : fallback;
}

int IniFile::readInteger(const QString &section, const QString &key, int fallback) const
{
    bool ok = false;
    // readString's empty default makes a missing key fail toInt too; trimmed lets " 12 " read as
    // 12, while "12a" or "0x10" fall back.
    const int value = readString(section, key).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool IniFile::readBool(const QString &section, const QString &key, bool fallback) const
{
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    m_data->ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(),
                         value.toUtf8().constData());
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList IniFile::keys(const QString &section) const
{
    CSimpleIniA::TNamesDepend names;
    m_data->ini.GetAllKeys(section.toUtf8().constData(), names);
    // Sorting by LoadOrder puts the keys in file order, with keys added in memory after those
    // loaded.
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const auto &name : names)
        result << QString::fromUtf8(name.pItem);
    return result;
}

void IniFile::eraseSection(const QString &section)
{
    // A null key deletes the section with all its keys.
    m_data->ini.Delete(section.toUtf8().constData(), nullptr);
}
