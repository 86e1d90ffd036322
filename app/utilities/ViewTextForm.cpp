/*
 * Shows a file in an editable text control. ShowFile, or showEvent when nothing was loaded yet,
 * calls loadFile, which reads the file through TextFileContent up to ShownLimit and fills the
 * editor with plain text or, for rich text, with HTML from RichTextFile (the RTF source as text
 * when that fails). After loading, the text itself is dropped from m_content but its kind and
 * encoding state stay, so saveCopyTo can later write either the file's own bytes or the edited
 * text in the same form. An event filter on the editor's viewport changes the pointer over links
 * found by linkAt and passes clicked links to m_linkRunner. done writes the font family, word wrap
 * and window placement back before closing.
 */
#include "app/utilities/ViewTextForm.h"

#include "app/settings/Settings.h"
#include "app/utilities/FormPlacement.h"
#include "app/windows/ArchiveHost.h"
#include "engine/KestraError.h"
#include "engine/Utilities.h"
#include "platform/Prompts.h"
#include "platform/RichTextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Section under which the window placement is restored on first show and saved in done, in the
// settings folder's config.ini.
const QString PlacementSection = QStringLiteral("TViewTextForm");

// Addresses written in plain text; trailing punctuation belongs to the sentence.
const QRegularExpression &addressPattern()
{
    // Built once on the first call and reused. The match stops only at whitespace, angle brackets
    // and quote characters, so a closing bracket or full stop after an address is matched too;
    // linkAt trims those.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:(?:https?|ftp)://|mailto:|www\.)[^\s<>"'`]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The editor's text as a plain RTF document (the formatting of a changed rich text is not kept).
QByteArray plainRtf(const QString &text)
{
    // Header for an ANSI document whose only font is Arial; the brace opened here is closed at the
    // end.
    QByteArray out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\n')
            out += "\\par\n";
        else if (u == '\\' || u == '{' || u == '}')
            out += '\\' + QByteArray(1, char(u));
        else if (u == '\t')
            out += "\\tab ";
        else if (u < 0x80)
            out += char(u);
        else
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
    }
    out += "}\n";
    return out;
}

} // namespace

// By default a clicked link goes to RunFile with no parameters; setLinkRunner replaces this.
TViewTextForm::TViewTextForm(ArchiveHost &host, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_host(host), m_linkRunner([](const QString &link) { RunFile(link, QString()); })
{
    setWindowTitle(host.langText(19001));
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("partialNotice"));
    m_notice->setContentsMargins(6, 3, 6, 3);
    m_notice->setStyleSheet(QStringLiteral("background: #fff4c0;"));
    m_notice->hide();
    m_editor = new QTextEdit(this);
    m_editor->setObjectName(QStringLiteral("Editor"));
    m_editor->setAcceptRichText(true);
    // Mouse events over the text arrive at the viewport, not at the editor, so the filter sits
    // there; mouse tracking delivers MouseMove without a button held, so the pointer can change on
    // hover.
    m_editor->viewport()->installEventFilter(this);
    m_editor->viewport()->setMouseTracking(true);
    layout->addWidget(m_notice);
    layout->addWidget(m_editor);
    // Must come before setWordWrap below, which sets the check of m_wordWrapItem that buildMenus
    // creates.
    buildMenus();

    const TextViewSettings &settings = host.settings().TextView;
    QFont font = m_editor->font();
    // Only the family comes from the settings, matching done, which stores only the family; the
    // size stays the editor's own.
    font.setFamily(settings.Font);
    m_editor->setFont(font);
    setWordWrap(settings.WordWrap);
    resize(640, 480);
}

void TViewTextForm::buildMenus()
{
    auto *menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MainMenuW"));
    // Given to the layout as its menu bar, it sits above the notice and the editor without taking
    // a row.
    layout()->setMenuBar(menuBar);
    // Generic helper taking either a member function or a lambda as slot: it adds an action with a
    // theme icon and a language text, connected to this form, and names it so it can be found by
    // object name.
    const auto item = [this](QMenu *menu, const char *name, int text, const char *icon, auto slot) {
        QAction *action = menu->addAction(QIcon::fromTheme(QLatin1String(icon)),
                                          m_host.langText(text), this, slot);
        action->setObjectName(QLatin1String(name));
        return action;
    };

    QMenu *file = menuBar->addMenu(m_host.langText(19002));
    file->setObjectName(QStringLiteral("fileMenu"));
    item(file, "Salvaconnme1", 19005, "document-save-as", &TViewTextForm::saveCopy);
    item(file, "Stampa1", 19006, "document-print", &TViewTextForm::print);

    QMenu *edit = menuBar->addMenu(m_host.langText(19003));
    edit->setObjectName(QStringLiteral("editMenu"));
    item(edit, "Taglia1", 19007, "edit-cut", [this] { m_editor->cut(); });
    item(edit, "Copia1", 19008, "edit-copy", [this] { m_editor->copy(); });
    item(edit, "Incolla1", 19009, "edit-paste", [this] { m_editor->paste(); });
    edit->addSeparator();
    item(edit, "Selezionautto1", 19010, "edit-select-all", [this] { m_editor->selectAll(); });

    m_formatMenu = menuBar->addMenu(m_host.langText(19004));
    m_formatMenu->setObjectName(QStringLiteral("Formato1"));
    m_wordWrapItem = m_formatMenu->addAction(m_host.langText(19011));
    m_wordWrapItem->setObjectName(QStringLiteral("WordWrap_Menu"));
    m_wordWrapItem->setCheckable(true);
    // The check mark follows the editor when the menu opens; choosing the item turns wrapping
    // to the opposite of the mark.
    connect(m_formatMenu, &QMenu::aboutToShow, this,
            [this] { m_wordWrapItem->setChecked(wordWrap()); });
    // triggered passes the new checked state, which after the sync on aboutToShow is the opposite
    // of the current wrap.
    connect(m_wordWrapItem, &QAction::triggered, this,
            [this](bool checked) { setWordWrap(checked); });
    item(m_formatMenu, "Carattere1", 19012, "preferences-desktop-font", &TViewTextForm::chooseFont);
}

void TViewTextForm::ShowFile(ArchiveHost &host, const QString &file)
{
    // The form lives on the stack and is destroyed when ShowFile returns; when loading throws, the
    // error box appears and exec is never reached.
    TViewTextForm form(host, host.mainWindow());
    form.FileName = file;
    try {
        form.loadFile();
    } catch (const KestraError &error) {
        Prompts::current().messageBox(Prompts::mainCaption(), error.message(), Prompts::Icon::Error,
                                      {Prompts::Button::Ok});
        return;
    }
    form.exec();
}

void TViewTextForm::loadFile()
{
    // Set before reading, so a load that throws is not tried again by showEvent.
    m_loaded = true;
    // Besides the text, the result carries its kind, the file size, whether only the first
    // ShownLimit bytes were taken, and what encode needs to write text back.
    m_content = TextFileContent::read(FileName, ShownLimit);
    if (m_content.kind == TextFileContent::Kind::Rich) {
        // A rich file is never shown in part: one above ShownLimit (4,194,304 bytes) throws, while
        // a plain file of 5 MB shows its first 4096 Kb.
        if (m_content.partial)
            throw EInOutError(QFileInfo(FileName).fileName() +
                              QStringLiteral(": the rich text is too large for the viewer (%1)")
                                  .arg(FormatSizeKb(m_content.fileSize)));
        showRich();
    } else {
        m_editor->setPlainText(m_content.text);
    }
    // Only the text is dropped; kind, size and encoding state stay for saveCopyTo.
    m_content.text.clear(); // the editor holds it now
    if (m_content.partial) {
        // Read-only keeps the document unmodified, so saveCopyTo copies the whole file's bytes
        // instead of writing only the part in the editor.
        m_editor->setReadOnly(true);
        m_notice->setText(QStringLiteral("The first %1 of %2 are shown, read-only.")
                              .arg(FormatSizeKb(ShownLimit), FormatSizeKb(m_content.fileSize)));
        m_notice->show();
    }
    // Starting unmodified makes saveCopyTo copy the original bytes until the text is actually
    // edited.
    m_editor->document()->setModified(false);
    m_editor->moveCursor(QTextCursor::Start);
}

// Rich text goes through the program's RTF route (converted to HTML); when that route is not
// at hand the RTF source is shown as text, so the content is still readable.
void TViewTextForm::showRich()
{
    // On success m_content keeps Kind::Rich, so an edited save writes RTF.
    if (const std::optional<QString> html = RichTextFile::toHtml(FileName)) {
        m_editor->setHtml(*html);
        return;
    }
    m_content.kind = TextFileContent::Kind::Plain;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open ") + FileName);
    // decode replaces the whole content, kind included.
    m_content = TextFileContent::decode(file.readAll(), false);
    // Set back to Rich so that an edited save of this file still writes an RTF document, not the
    // decoded source in its encoding.
    m_content.kind = TextFileContent::Kind::Rich;
    m_editor->setPlainText(m_content.text);
}

void TViewTextForm::showEvent(QShowEvent *event)
{
    // Placement is restored on the first show only, so a later show keeps where the window was
    // moved.
    if (!m_placed) {
        m_placed = true;
        FormPlacement::restore(*this, m_host.settingsFolder() + QStringLiteral("config.ini"),
                               PlacementSection);
    }
    // Covers a form shown without ShowFile with FileName set by the caller; a load error here
    // shows the box, but the window still opens.
    if (!m_loaded && !FileName.isEmpty()) {
        try {
            loadFile();
        } catch (const KestraError &error) {
            Prompts::current().messageBox(Prompts::mainCaption(), error.message(),
                                          Prompts::Icon::Error, {Prompts::Button::Ok});
        }
    }
    QDialog::showEvent(event);
}

bool TViewTextForm::wordWrap() const
{
    // Any mode other than NoWrap counts as on.
    return m_editor->lineWrapMode() != QTextEdit::NoWrap;
}

void TViewTextForm::setWordWrap(bool on)
{
    m_editor->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    // Keeps the menu mark in step when wrap is set from the constructor or other code.
    m_wordWrapItem->setChecked(on);
}

void TViewTextForm::saveCopy()
{
    // The chooser opens at the folder that holds the shown file.
    const std::optional<QString> folder = Prompts::current().chooseFolder(
        QStringLiteral("Salva file in:"), QFileInfo(FileName).absolutePath());
    if (!folder)
        return;
    try {
        saveCopyTo(*folder);
    } catch (const KestraError &error) {
        Prompts::current().messageBox(Prompts::mainCaption(), error.message(), Prompts::Icon::Error,
                                      {Prompts::Button::Ok});
    }
}

void TViewTextForm::saveCopyTo(const QString &folder)
{
    QString target = folder;
    // A folder with or without a trailing slash gives the same path: "/tmp/out" and "/tmp/out/"
    // both lead to "/tmp/out/readme.txt".
    if (!target.endsWith(QLatin1Char('/')))
        target += QLatin1Char('/');
    target += QFileInfo(FileName).fileName();
    // Absolute paths are compared, so choosing the file's own folder is recognised.
    const bool sameFile =
        QFileInfo(target).absoluteFilePath() == QFileInfo(FileName).absoluteFilePath();
    QByteArray bytes;
    if (!m_editor->document()->isModified()) {
        if (sameFile)
            return; // the file already is what it would become
        // The file's own bytes: exact in every encoding, and whole when only part is shown.
        QFile source(FileName);
        if (!source.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Cannot open ") + FileName + QStringLiteral(": ") +
                              source.errorString());
        // QSaveFile writes to a temporary file and replaces target only on commit, so a failed
        // copy leaves an existing file of that name as it was.
        QSaveFile output(target);
        if (!output.open(QIODevice::WriteOnly))
            throw EInOutError(QStringLiteral("Cannot create ") + target + QStringLiteral(": ") +
                              output.errorString());
        while (!source.atEnd()) {
            // Copies in 1 MiB blocks so a large file is not held in memory at once; a 2.5 MiB file
            // takes three reads.
            const QByteArray block = source.read(1 << 20);
            // An empty block before the end counts as a failure and is reported as a write error
            // on target.
            if (block.isEmpty() || output.write(block) != block.size())
                throw EInOutError(QStringLiteral("Cannot write ") + target + QStringLiteral(": ") +
                                  output.errorString());
        }
        if (!output.commit())
            throw EInOutError(QStringLiteral("Cannot write ") + target + QStringLiteral(": ") +
                              output.errorString());
        return;
    }
    // Edited text: rich files become a plain RTF document, other files go through m_content.encode
    // with the encoding state kept from reading.
    bytes = m_content.kind == TextFileContent::Kind::Rich
                ? plainRtf(m_editor->toPlainText())
                : m_content.encode(m_editor->toPlainText());
    QSaveFile output(target);
    // Any failing step throws with output's error text; when target is the shown file itself,
    // commit replaces it with the edited text.
    if (!output.open(QIODevice::WriteOnly) || output.write(bytes) != bytes.size() ||
        !output.commit())
        throw EInOutError(QStringLiteral("Cannot write ") + target + QStringLiteral(": ") +
                          output.errorString());
}

void TViewTextForm::print()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer);
}

void TViewTextForm::printTo(QPrinter &printer)
{
    // The full path is given as the print job's document name.
    printer.setDocName(FileName);
    m_editor->document()->print(&printer);
}

void TViewTextForm::chooseFont()
{
    bool ok = false;
    // The dialog starts at the editor's font; on cancel ok stays false and nothing changes.
    const QFont font = QFontDialog::getFont(&ok, m_editor->font(), this);
    if (ok)
        m_editor->setFont(font);
}

QString TViewTextForm::linkAt(const QPoint &viewportPoint) const
{
    // Only web and mail addresses: a link in a file from an archive must never start a
    // program or open a local file.
    const QString anchor = m_editor->anchorAt(viewportPoint);
    if (!anchor.isEmpty()) {
        // The scheme is lowercased, so "HTTP:" counts; an anchor with any other or no scheme, such
        // as "file:" or a relative path, yields an empty string.
        const QString scheme = QUrl(anchor).scheme().toLower();
        const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                         scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto");
        return web ? anchor : QString();
    }
    const QTextCursor cursor = m_editor->cursorForPosition(viewportPoint);
    // The point must lie on the text itself, not beside the end of a line.
    const QRect caret = m_editor->cursorRect(cursor);
    // cursorForPosition returns the nearest position even far right of a short line's end, so the
    // caret's centre must lie within two average character widths of the point; with 7-pixel
    // characters, a point 20 pixels past the last character is rejected.
    if (std::abs(caret.center().x() - viewportPoint.x()) >
        m_editor->fontMetrics().averageCharWidth() * 2)
        return {};
    const QTextBlock block = cursor.block();
    // Column within the block, the same origin as the match offsets in block.text().
    const int column = cursor.position() - block.position();
    auto matches = addressPattern().globalMatch(block.text());
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString address = match.captured();
        // A match ending in ")." loses both characters before the hit test below.
        while (!address.isEmpty() && QStringLiteral(".,;:!?)]}").contains(address.back()))
            address.chop(1);
        // The end bound uses the trimmed length and is inclusive, so a point just after the last
        // character still hits.
        if (column < match.capturedStart() || column > match.capturedStart() + address.size())
            continue;
        if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            address.prepend(QStringLiteral("http://"));
        return address;
    }
    return {};
}

bool TViewTextForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            m_editor->viewport()->setCursor(linkAt(mouse->position().toPoint()).isEmpty()
                                                ? Qt::IBeamCursor
                                                : Qt::PointingHandCursor);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A click, not the end of a selection.
            if (mouse->button() == Qt::LeftButton && !m_editor->textCursor().hasSelection()) {
                const QString link = linkAt(mouse->position().toPoint());
                if (!link.isEmpty() && m_linkRunner)
                    m_linkRunner(link);
            }
        }
    }
    // Every event is passed on, so the editor's own clicks, selection and cursor moves still
    // happen.
    return QDialog::eventFilter(watched, event);
}

void TViewTextForm::done(int result)
{
    // done is reached by accept, reject and closing the window, so font and wrap are stored
    // however the viewer is left.
    TextViewSettings &settings = m_host.settings().TextView;
    settings.Font = m_editor->font().family();
    settings.WordWrap = wordWrap();
    FormPlacement::save(*this, m_host.settingsFolder() + QStringLiteral("config.ini"),
                        PlacementSection);
    QDialog::done(result);
}
