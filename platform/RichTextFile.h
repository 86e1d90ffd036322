#pragma once
// Rich-text (.rtf) files shown in Qt's rich-text controls: converted to HTML by the unrtf
// program, run with an argument vector.

#include <QString>
#include <optional>

namespace RichTextFile {

// The HTML of rtfFile, or nullopt when unrtf is missing, fails or the file cannot be read.
std::optional<QString> toHtml(const QString &rtfFile);

} // namespace RichTextFile
