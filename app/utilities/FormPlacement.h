#pragma once
// The position and size of a tool window kept in "config.ini", one section per window (named
// after its class), as the main window keeps its own.

#include <QString>

class QWidget;

namespace FormPlacement {

// Gives window the geometry stored under section of configFile, when there is one.
void restore(QWidget &window, const QString &configFile, const QString &section);
// Stores window's geometry; a file that cannot be written keeps the old placement.
void save(const QWidget &window, const QString &configFile, const QString &section);

} // namespace FormPlacement
