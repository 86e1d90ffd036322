/*
 * Shows one picture file in a resizable dialog. loadFile decodes it with QImageReader into
 * m_picture, first by a format named after its extension and then by its content. PicturePane
 * paints m_picture, and the bottom panel shows its name and size. placePanel places the panel's
 * labels and toolbar by hand on every show and resize. The toolbar saves a byte copy of the file
 * into a chosen folder or opens it for editing. The window's placement is restored on the first
 * show and saved in done.
 */
#include "app/utilities/ViewImageForm.h"

#include "app/settings/Settings.h"
#include "app/utilities/FormPlacement.h"
#include "app/windows/ArchiveHost.h"
#include "engine/KestraError.h"
#include "engine/Utilities.h"
#include "platform/Prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString PlacementSection = QStringLiteral("TViewImageForm");
constexpr int PanelHeight = 44;

// Extensions of the archive window's picture list that name another kind's decoder; the rest
// are given to the image plug-ins by their own name, and the content decides where it can.
QByteArray decoderFor(const QString &extension)
{
    static const QHash<QString, QByteArray> aliases = {
        {QStringLiteral("tif"), "tiff"}, {QStringLiteral("fax"), "tiff"},
        {QStringLiteral("rle"), "bmp"},  {QStringLiteral("dib"), "bmp"},
        {QStringLiteral("vst"), "tga"},  {QStringLiteral("icb"), "tga"},
        {QStringLiteral("vda"), "tga"},  {QStringLiteral("win"), "tga"},
        {QStringLiteral("jpg"), "jpeg"}, {QStringLiteral("jpe"), "jpeg"}};
    // The lookup ignores case, and an unlisted extension names its own format: "JPG" gives "jpeg",
    // while "png" stays "png".
    return aliases.value(extension.toLower(), extension.toLower().toLatin1());
}

// The picture, shrunk proportionally to fit when it is larger than the area, centred.
class PicturePane : public QWidget
{
public:
    PicturePane(const QImage &picture, QWidget *parent) : QWidget(parent), m_picture(picture)
    {
        setObjectName(QStringLiteral("Preview"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_picture.isNull())
            return;
        QSize shown = m_picture.size();
        // Only shrinks: a 2000x1000 picture in an 800x600 pane is drawn 800x400 at (0, 100), while
        // a 100x50 one keeps its size at (350, 275).
        if (shown.width() > width() || shown.height() > height())
            shown.scale(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                           shown);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_picture);
    }

private:
    // A reference to the form's m_picture, so a picture loaded later is painted after update
    // without the pane being told.
    const QImage &m_picture;
};

} // namespace

TViewImageForm::TViewImageForm(ArchiveHost &host, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_host(host), m_runner(&RunFile)
{
    setWindowTitle(host.langText(18001));
    setSizeGripEnabled(true);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xE4, 0xE4, 0xE4));
    setPalette(colours);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_preview = new PicturePane(m_picture, this);
    layout->addWidget(m_preview, 1);
    auto *bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bevel);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setFixedHeight(PanelHeight);
    layout->addWidget(m_panel);
    m_label3 = new QLabel(QStringLiteral("File:"), m_panel);
    m_label3->setObjectName(QStringLiteral("Label3"));
    m_label2 = new QLabel(m_panel);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label1 = new QLabel(m_panel);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_toolBar = new QToolBar(m_panel);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolButton1 = new QToolButton(m_toolBar);
    m_toolButton1->setObjectName(QStringLiteral("ToolButton1"));
    m_toolButton1->setIcon(QIcon::fromTheme(QStringLiteral("document-save-as"),
                                            style()->standardIcon(QStyle::SP_DialogSaveButton)));
    m_toolButton1->setToolTip(host.langText(19005));
    m_toolButton1->setAutoRaise(true);
    m_toolButton2 = new QToolButton(m_toolBar);
    m_toolButton2->setObjectName(QStringLiteral("ToolButton2"));
    m_toolButton2->setIcon(QIcon::fromTheme(
        QStringLiteral("document-edit"), style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    m_toolButton2->setAutoRaise(true);
    m_toolBar->addWidget(m_toolButton1);
    m_toolBar->addWidget(m_toolButton2);
    connect(m_toolButton1, &QToolButton::clicked, this, &TViewImageForm::saveCopy);
    connect(m_toolButton2, &QToolButton::clicked, this, &TViewImageForm::editPicture);
    resize(640, 520);
}

void TViewImageForm::ShowFile(ArchiveHost &host, const QString &file)
{
    TViewImageForm form(host, host.mainWindow());
    form.FileName = file;
    // Loaded before exec, so an unreadable file gives an error box and no window.
    try {
        form.loadFile();
    } catch (const KestraError &error) {
        Prompts::current().messageBox(Prompts::mainCaption(), error.message(), Prompts::Icon::Error,
                                      {Prompts::Button::Ok});
        return;
    }
    form.exec();
}

void TViewImageForm::loadFile()
{
    // Set first, so showEvent does not load again and a failure already reported by ShowFile is
    // not reported a second time.
    m_loaded = true;
    QImageReader reader(FileName, decoderFor(QFileInfo(FileName).suffix()));
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    QImageReader::ImageReaderError error = reader.error();
    QString reason = reader.errorString();
    if (picture.isNull()) {
        // A picture under another kind's extension: the content decides.
        QImageReader byContent(FileName);
        byContent.setDecideFormatFromContent(true);
        byContent.setAutoTransform(true);
        picture = byContent.read();
        // The first reader's error is kept unless it only lacked a decoder; in that case the
        // content reader's error replaces it.
        if (error == QImageReader::UnsupportedFormatError) {
            error = byContent.error();
            reason = byContent.errorString();
        }
    }
    if (picture.isNull()) {
        if (error == QImageReader::UnsupportedFormatError)
            reason = QStringLiteral("this kind of picture cannot be shown");
        throw EInOutError(QFileInfo(FileName).fileName() + QStringLiteral(": ") + reason);
    }
    // Assigned only after a successful read, so a failure leaves any earlier picture in place.
    m_picture = std::move(picture);
    m_label2->setText(QFileInfo(FileName).fileName());
    m_label1->setText(m_host.langText(18002) +
                      QStringLiteral(": %1x%2").arg(m_picture.width()).arg(m_picture.height()));
    placePanel();
    m_preview->update();
}

void TViewImageForm::placePanel()
{
    const int width = m_panel->width();
    const int middle = PanelHeight / 2;
    m_label3->adjustSize();
    m_label3->move(8, middle - m_label3->height() / 2);
    m_label1->adjustSize();
    // The size label's right edge 10 pixels from the panel's, the toolbar in the middle.
    m_label1->move(width - 10 - m_label1->width(), middle - m_label1->height() / 2);
    m_toolBar->adjustSize();
    m_toolBar->move((width - m_toolBar->width()) / 2, middle - m_toolBar->height() / 2);
    const int nameLeft = m_label3->x() + m_label3->width() + 4;
    m_label2->adjustSize();
    m_label2->move(nameLeft, middle - m_label2->height() / 2);
    // The name is cut off 6 pixels before the toolbar. In a 600-pixel panel with a 60-pixel
    // toolbar at x 270 and a name starting at 42, it is at most 222 pixels wide, and never
    // negative.
    m_label2->setFixedWidth(
        std::max(0, std::min(m_label2->sizeHint().width(), m_toolBar->x() - 6 - nameLeft)));
}

void TViewImageForm::showEvent(QShowEvent *event)
{
    if (!m_placed) {
        m_placed = true;
        // Restored only on the first show, so a later show does not undo the user's moves.
        FormPlacement::restore(*this, m_host.settingsFolder() + QStringLiteral("config.ini"),
                               PlacementSection);
    }
    // Covers a form shown by other code with FileName set but not yet loaded. A failure here shows
    // a box and leaves the window open without a picture.
    if (!m_loaded && !FileName.isEmpty()) {
        try {
            loadFile();
        } catch (const KestraError &error) {
            Prompts::current().messageBox(Prompts::mainCaption(), error.message(),
                                          Prompts::Icon::Error, {Prompts::Button::Ok});
        }
    }
    QDialog::showEvent(event);
    // Placed again after the base class, and in resizeEvent, because every position follows the
    // panel's width.
    placePanel();
}

void TViewImageForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placePanel();
}

void TViewImageForm::saveCopy()
{
    const std::optional<QString> folder =
        Prompts::current().chooseFolder(m_host.langText(18002), QFileInfo(FileName).absolutePath());
    if (!folder)
        return;
    try {
        saveCopyTo(*folder);
    } catch (const KestraError &error) {
        Prompts::current().messageBox(Prompts::mainCaption(), error.message(), Prompts::Icon::Error,
                                      {Prompts::Button::Ok});
    }
}

// The copy is the file's own bytes: exact for every kind, also those the plug-ins only read.
void TViewImageForm::saveCopyTo(const QString &folder)
{
    QString target = folder;
    if (!target.endsWith(QLatin1Char('/')))
        target += QLatin1Char('/');
    target += QFileInfo(FileName).fileName();
    // Choosing the file's own folder would copy the file onto itself, so nothing is done.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(FileName).absoluteFilePath())
        return;
    // QFile::copy does not overwrite, so an existing file is removed first; if the removal fails,
    // the copy is not tried.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        throw EInOutError(QStringLiteral("Cannot replace ") + target);
    if (!QFile::copy(FileName, target))
        throw EInOutError(QStringLiteral("Cannot write ") + target);
}

void TViewImageForm::editPicture()
{
    // There are no short (8.3) names here: the path goes as it is.
    const QString file = FileName;
    const QString paint = m_host.settings().Main.Paint;
    if (!paint.isEmpty() && QFileInfo(paint).isFile()) {
        // One argument, whatever blanks or quotes the path holds.
        QString quoted = file;
        // Each quote is tripled and the whole path is wrapped in quotes, so a"b goes as "a"""b".
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
        m_runner(paint, QLatin1Char('"') + quoted + QLatin1Char('"'));
    } else {
        // Without a usable Paint setting, the picture file itself is given to the runner with no
        // arguments.
        m_runner(file, QString());
    }
}

void TViewImageForm::done(int result)
{
    // Accepting, rejecting and closing the window all reach done, so the placement is saved on
    // every way out.
    FormPlacement::save(*this, m_host.settingsFolder() + QStringLiteral("config.ini"),
                        PlacementSection);
    QDialog::done(result);
}
