#pragma once
// TViewImageForm: the internal picture viewer. It shows a picture the archive window extracted
// to the temporary folder, shrunk to fit and centred, with its file name and size in pixels
// below, a button that saves a copy and one that opens it in the picture editor.

#include <QDialog>
#include <QImage>
#include <functional>

class ArchiveHost;
class QLabel;
class QToolBar;
class QToolButton;
class QWidget;

class TViewImageForm : public QDialog
{
    Q_OBJECT
public:
    explicit TViewImageForm(ArchiveHost &host, QWidget *parent = nullptr);

    // The file shown; set before the window is shown.
    QString FileName;

    // Shows file modally; a picture that cannot be loaded gives an error box instead.
    static void ShowFile(ArchiveHost &host, const QString &file);

    // Loads FileName and fills the labels. Throws EInOutError when the file cannot be read or
    // its picture kind cannot be decoded.
    void loadFile();
    const QImage &picture() const { return m_picture; }

    QLabel *nameLabel() const { return m_label2; }
    QLabel *sizeLabel() const { return m_label1; }
    QToolButton *saveButton() const { return m_toolButton1; }
    QToolButton *editButton() const { return m_toolButton2; }
    // The picture area (for pictures of the window).
    QWidget *preview() const { return m_preview; }

    // ToolButton1: asks for a folder and copies the picture there under its own name.
    void saveCopy();
    void saveCopyTo(const QString &folder);
    // ToolButton2: the "Paint" program when it names an existing file, else the desktop's
    // program for the picture's kind.
    void editPicture();

    // How files are opened; RunFile unless a test replaces it.
    using Runner = std::function<bool(const QString &file, const QString &parameters)>;
    void setRunner(Runner runner) { m_runner = std::move(runner); }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePanel();

    ArchiveHost &m_host;
    QWidget *m_preview;
    QWidget *m_panel;
    QLabel *m_label3;
    QLabel *m_label2;
    QLabel *m_label1;
    QToolBar *m_toolBar;
    QToolButton *m_toolButton1;
    QToolButton *m_toolButton2;
    QImage m_picture;
    bool m_loaded = false;
    bool m_placed = false;
    Runner m_runner;
};
