#pragma once
// FilterFiles: resolves the wildcards, recursion and date limits of a pack request in the layer,
// so that the module receives plain names.

#include "adapters/common_archiver/ArchiverOptions.h"
#include "modules/abi/CommonArchiverModule.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

// Reports one newly found name (State 0x805, size 0); sets abort to stop the search.
using FilterProgress = std::function<void(int state, const ExtractingInfoEx *info, bool &abort)>;

constexpr int FilterFoundState = 0x805;

// A date limit text ("[l]YYMMDD", "YYMMDDhhmmss", "YYYYMMDD", "YYYYMMDDhhmmss") with
// defaultTime ("hhmmss") where the time is missing; an invalid QDateTime means no limit.
// Two-digit years fall in the hundred years starting 50 years before currentYear.
QDateTime ParseFilterDate(const QString &text, const QString &defaultTime, int currentYear);

// Names of the files the specs find, counted from baseFolder (which becomes the current folder
// for the search and is left again afterwards), sorted without regard to case, without
// duplicates and without the names the Jx specs find. Afterwards options says R = -1, no date
// limits and P = 1, so the module does not filter again. currentYear 0 means this year.
QStringList FilterFiles(TArchiverOptions &options, const QString &baseFolder,
                        const QStringList &specs, bool &abort, const FilterProgress &progress,
                        int currentYear = 0);
