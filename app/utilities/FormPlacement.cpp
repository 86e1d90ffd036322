/*
 * Keeps a window's geometry in an INI file as the Base64 text of the bytes from Qt's saveGeometry,
 * under one key per section; restore reads it back and save writes it.
 */
#include "app/utilities/FormPlacement.h"

#include "app/settings/IniFile.h"
#include "engine/KestraError.h"

#include <QWidget>

namespace {
const QString GeometryKey = QStringLiteral("Geometry");
}

namespace FormPlacement {

void restore(QWidget &window, const QString &configFile, const QString &section)
{
    const IniFile config(configFile);
    const QByteArray geometry =
        QByteArray::fromBase64(config.readString(section, GeometryKey).toLatin1());
    // Empty text decodes to no bytes, so the window keeps the geometry it already has.
    if (!geometry.isEmpty())
        window.restoreGeometry(geometry);
}

void save(const QWidget &window, const QString &configFile, const QString &section)
{
    IniFile config(configFile);
    config.writeString(section, GeometryKey, QString::fromLatin1(window.saveGeometry().toBase64()));
    try {
        config.save();
    } catch (const KestraError &) {
        // The placement is a convenience: a read-only settings folder only loses it.
    }
}

} // namespace FormPlacement
