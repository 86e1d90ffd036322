#pragma once
// Small pieces the archive window and the operation dialogs share.

#include <QString>
#include <QStringList>
#include <QStyle>

class QPushButton;
class QWidget;

// Bytes below path: a file's size, or the sizes of every file below a folder (links to folders
// are not followed). 0 for a name that does not exist.
qint64 BytesBelow(const QString &path);

// A folder as a folder box shows it: no trailing "/", except for the root itself.
QString WithoutTrailingSlash(QString folder);

// A push button showing the theme's picture iconName (the style's fallback when the theme has
// none); it never becomes the dialog's default button.
QPushButton *PictureButton(QWidget *parent, const char *objectName, const char *iconName,
                           QStyle::StandardPixmap fallback);

// A filter list in the "Text|*.A;*.B|Other|*.C" form as Qt filters, one per pair:
// "Text (*.A *.a *.B *.b)". Patterns match in both cases, as they do on the original desktop.
QStringList QtFileFilters(const QString &pairs);
