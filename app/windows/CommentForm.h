#pragma once
// Reads and edits the archive comment. The text starts as the directory's ArchiveComment;
// "Salva" writes it back (the adapter puts it into the archive); closing with unsaved changes
// asks whether to save them first.

#include <QDialog>

class ArchiveHost;
class QPlainTextEdit;
class QMenuBar;

class TCommentForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCommentForm(ArchiveHost &host, QWidget *parent = nullptr);

    // The text as it stands and whether it changed since it was loaded or saved.
    QString text() const;
    bool isModified() const;

    // Shows the window modally over host's main window.
    static void ShowComment(ArchiveHost &host);

    // Menu "File": "Importa..." replaces the text by a text file's lines; "Salva" writes it.
    void importFile();
    void save();

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus(QMenuBar *menuBar);
    void addEditActions(QMenu *menu);
    // Asks about unsaved changes; false when the window must stay open.
    bool mayClose();
    bool writeComment();

    ArchiveHost &m_host;
    QPlainTextEdit *m_text;
};
