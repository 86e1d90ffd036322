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
#include <functional>

namespace KindExtensions {

// The extensions of the registry rows of kind (for _Sfx the self-extractor row's).
QString registry(SupportType kind);

// The member that reads an archive with this extension (dot included, any case); AtNone for
// none. ARJ is not here: the layer decides it by the extension's exact spelling.
TArchiverType readingMember(const QString &extension);

// The member that writes a new archive with this extension; 7z when none is named.
TArchiverType writingMember(const QString &extension);

// Whether files with an extension (".ZIP", upper case with its dot) can be opened now.
using ExtensionAvailable = std::function<bool(const QString &extension)>;

// Dialog filters in the "Text (*.A;*.B)|*.A;*.B|..." form, and the extension each new-archive
// filter appends to the chosen name. The open dialog's list starts with every extension the
// registry rows serve under allArchivesLabel, has one filter per kind and ends with every file
// under allFilesLabel; it keeps only the extensions available answers true for (all when it is
// empty) and leaves out a kind with none left.
QString openArchiveFilters(const QString &allArchivesLabel, const QString &allFilesLabel,
                           const ExtensionAvailable &available = {});
QString newArchiveFilters();
QStringList newArchiveExtensions();

// The registry extension of the archive inside a self-extractor (".ZIP", ".RAR", ".7Z", ".LZH"),
// found by its signature; empty when none is found or the file cannot be read.
QString extensionByContent(const QString &fileName);

// The extensions (upper case, without dot) the association window and the context menus offer.
// Only those available answers true for (all when it is empty).
QStringList associationExtensions(const ExtensionAvailable &available = {});

} // namespace KindExtensions
