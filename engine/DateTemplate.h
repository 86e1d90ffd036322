#pragma once
// Date templates: short texts such as "%YYYY%-%MM%-%DD%" turned into names by putting in parts
// of the current date and time. The ZIP adapter uses them to name the folder files are added
// under when the directory's AddToDateFolder is set.

#include <QDateTime>
#include <QString>

// Expands template with the local date and time, read once.
QString ExpandDateTemplate(const QString &dateTemplate);
// The same with a given moment (local time), so that callers and tests can fix the clock.
QString ExpandDateTemplate(const QString &dateTemplate, const QDateTime &now);
