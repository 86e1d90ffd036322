/*
 * Shows an about dialog: a drawn banner, a group box holding a read-only text browser, three page
 * buttons and a close button. Clicking a page button calls showPage, which fills the browser and
 * disables the button of the page now shown, so the buttons always mark the current page. The
 * licence page is converted from an RTF file in the program folder each time it is shown, with a
 * message in its place when that fails. pageText and isPageButtonEnabled report the state that
 * showPage leaves.
 */
#include "app/shell/AboutForm.h"

#include "app/settings/LanguageFile.h"
#include "platform/RichTextFile.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const char *const ProductLine = "Kestra v.3.0.6 - archive manager";

const char *const InformationHtml =
    "<h3>Kestra 3</h3>"
    "<p>An archive manager: open ZIP, RAR, CAB, LHA, ARJ, TAR, 7Z, PAK, HOG, .RS and many older "
    "kinds of archive, look inside, extract, add, delete and test entries, mail an archive, split "
    "and join volumes and turn a self-extracting program back into a ZIP file.</p>"
    "<p>Archives given on the command line open in the running window.</p>";

const char *const CreditsHtml =
    "<h3>Credits</h3>"
    "<p>Kestra does its archive work with libzip, libarchive, liblhasa, libmspack, libgcab, "
    "libdivsufsort, 7-Zip, unar and arj, and draws its windows with Qt.</p>"
    "<p>Thanks to everyone who wrote and keeps these libraries and programs.</p>";

// Drawn at run time: a dark-to-light blue horizontal gradient with "Kestra 3" in white bold
// 22-point text, 16 pixels from the left edge.
QPixmap bannerPicture(int width, int height)
{
    // A new pixmap's content is undefined, but the gradient fill below covers all of it.
    QPixmap picture(width, height);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0, QColor(0x1f, 0x3a, 0x68));
    gradient.setColorAt(1, QColor(0x5b, 0x8d, 0xc9));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(picture.rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Kestra 3"));
    return picture;
}

} // namespace

TAboutForm::TAboutForm(const QString &languageFile, const QString &programFolder, QWidget *parent)
    : QDialog(parent, Qt::Tool), m_programFolder(programFolder)
{
    setWindowTitle(QStringLiteral(" Info..."));
    // The width matches the 391-pixel banner drawn in makeBanner.
    resize(391, 426);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(makeBanner());

    auto *group = new QGroupBox(QString::fromLatin1(ProductLine), this);
    auto *groupLayout = new QVBoxLayout(group);
    m_text = new QTextBrowser(group);
    m_text->setReadOnly(true);
    m_text->setOpenExternalLinks(false);
    groupLayout->addWidget(m_text);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(group);
    layout->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    for (int i = 0; i < 3; ++i) {
        // Captions come from language entries 22001 to 22003, in the same order as the Page values
        // that the cast below and showPage rely on.
        m_buttons[i] = new QPushButton(GetLangText(languageFile, 22001 + i), this);
        m_buttons[i]->setCursor(Qt::PointingHandCursor);
        // Not auto-default, so pressing Enter in the dialog does not trigger a page button.
        m_buttons[i]->setAutoDefault(false);
        buttons->addWidget(m_buttons[i]);
        // i is captured by value so each button keeps its own page.
        connect(m_buttons[i], &QPushButton::clicked, this, [this, i] { showPage(Page(i)); });
    }
    buttons->addStretch(1);
    auto *close = new QPushButton(QIcon::fromTheme(QStringLiteral("window-close")),
                                  GetLangText(languageFile, 1107), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Fills the first page and disables its button before the dialog is shown.
    showPage(InformationPage);
    if (parent) {
        const QPoint centre = parent->frameGeometry().center();
        // Centres the 391 x 426 dialog on the parent's frame; without a parent the platform places
        // it.
        move(centre - rect().center());
    }
}

QWidget *TAboutForm::makeBanner()
{
    auto *banner = new QLabel(this);
    banner->setPixmap(bannerPicture(391, 70));
    banner->setFixedHeight(70);
    return banner;
}

void TAboutForm::showPage(Page page)
{
    m_page = page;
    m_text->clear();
    switch (page) {
    case InformationPage:
        m_text->setHtml(QString::fromLatin1(InformationHtml));
        break;
    case LicencePage:
        m_text->setHtml(licenceHtml());
        break;
    case CreditsPage:
        m_text->setHtml(QString::fromLatin1(CreditsHtml));
        break;
    }
    for (int i = 0; i < 3; ++i)
        m_buttons[i]->setEnabled(i != page);
}

QString TAboutForm::pageText() const
{
    return m_text->toPlainText();
}

bool TAboutForm::isPageButtonEnabled(Page page) const
{
    // page indexes the button array directly and must be one of the three page values.
    return m_buttons[page]->isEnabled();
}

QString TAboutForm::licenceHtml() const
{
    // Joined without a separator, so m_programFolder must end with one.
    const QString file = m_programFolder + QStringLiteral("Licenza.rtf");
    // Converted on every visit, so a changed or newly installed licence file shows the next time
    // the page opens.
    if (const std::optional<QString> html = RichTextFile::toHtml(file))
        return *html;
    // The path is escaped so characters such as < or & in the folder name do not break the HTML.
    return QStringLiteral("<p>%1 cannot be shown: it is missing, or the unrtf program that "
                          "converts it is not installed.</p>")
        .arg(file.toHtmlEscaped());
}
