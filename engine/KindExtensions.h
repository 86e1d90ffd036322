#pragma once
// Which file extensions belong to which archive kind, for every place that decides by a name's
// extension. Each table answers its own question, so they stay separate, but they stand side by
// side in KindExtensions.cpp: a new extension is added there and nowhere else.
//  - the registry rows: which row serves a file (upper case, each with its dot, one blank between);
//  - the common-archiver layer: which member library reads an archive;
//  - the common-archiver adapter: which member writes a new archive;
//  - the open and new-archive dialogs' filters;
//  - the extensions offered to the desktop for association.

#include "engine/ArchiveTypes.h"

#include <QString>
#include <QStringList>

namespace KindExtensions {

// The extensions of the registry rows of kind (for _Sfx the self-extractor row's).
QString registry(SupportType kind);

// The member that reads an archive with this extension (dot included, any case); AtNone for
// none. ARJ is not here: the layer decides it by the extension's exact spelling.
TArchiverType readingMember(const QString &extension);

// The member that writes a new archive with this extension; 7z when none is named.
TArchiverType writingMember(const QString &extension);

// Dialog filters in the "Text (*.A;*.B)|*.A;*.B|..." form, and the extension each new-archive
// filter appends to the chosen name. The open dialog's list starts with every extension the
// registry rows serve under allArchivesLabel, has one filter per kind and ends with every file
// under allFilesLabel.
QString openArchiveFilters(const QString &allArchivesLabel, const QString &allFilesLabel);
QString newArchiveFilters();
QStringList newArchiveExtensions();

// The extensions (upper case, without dot) the association window and the context menus offer.
QStringList associationExtensions();

} // namespace KindExtensions
