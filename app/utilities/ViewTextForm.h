#pragma once
// TViewTextForm: the internal viewer for text and rich text. It shows a file the archive window
// extracted to the temporary folder in an editable rich-text control, with "Salva in...",
// "Stampa", the clipboard commands, word wrap and a font choice; word wrap and the font name
// are kept in the settings. A click on a link opens it with the desktop. A file larger than
// ShownLimit shows its first part, read-only, with a line saying so.

#include "app/utilities/TextFileContent.h"

#include <QDialog>
#include <functional>

class ArchiveHost;
class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QTextEdit;

class TViewTextForm : public QDialog
{
    Q_OBJECT
public:
    // Files up to this size are shown whole; larger ones only up to it.
    static constexpr qint64 ShownLimit = 4 * 1024 * 1024;

    explicit TViewTextForm(ArchiveHost &host, QWidget *parent = nullptr);

    // The file shown; set before the window is shown.
    QString FileName;

    // Shows file modally; a file that cannot be read gives an error box instead.
    static void ShowFile(ArchiveHost &host, const QString &file);

    // Loads FileName into the editor (done on showing when not done before). Throws
    // EInOutError when it cannot be read.
    void loadFile();
    const TextFileContent &content() const { return m_content; }
    bool isLoaded() const { return m_loaded; }

    QTextEdit *editor() const { return m_editor; }
    // The line shown above the editor when only part of the file is shown (else hidden).
    QLabel *partialNotice() const { return m_notice; }

    // "A capo automatico".
    bool wordWrap() const;
    void setWordWrap(bool on);
    QAction *wordWrapItem() const { return m_wordWrapItem; }
    QMenu *formatMenu() const { return m_formatMenu; }

    // "Salva in...": asks for a folder and writes the shown file there under its own name.
    void saveCopy();
    // Writes the file shown into folder under its own name (replacing a file of that name):
    // the file's own bytes when the text was not changed, else the editor's text in the
    // file's encoding (rich text as a plain RTF document).
    void saveCopyTo(const QString &folder);
    // "Stampa": the print dialog, then printTo.
    void print();
    void printTo(QPrinter &printer);
    // "Carattere...".
    void chooseFont();

    // The web or mail link under a point of the editor's viewport: a rich-text anchor or an
    // address written in the text (http, https, ftp, mailto, www.); empty when none, and for
    // anchors to anything else (local files, programs).
    QString linkAt(const QPoint &viewportPoint) const;
    // What a click on a link does; RunFile (link, no parameters) unless a test replaces it.
    using LinkRunner = std::function<void(const QString &link)>;
    void setLinkRunner(LinkRunner runner) { m_linkRunner = std::move(runner); }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void showRich();

    ArchiveHost &m_host;
    QTextEdit *m_editor;
    QLabel *m_notice;
    QMenu *m_formatMenu = nullptr;
    QAction *m_wordWrapItem = nullptr;
    TextFileContent m_content;
    bool m_loaded = false;
    bool m_placed = false;
    LinkRunner m_linkRunner;
};
