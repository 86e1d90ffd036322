/*
 * Edits the archive comment held by the host's directory in a tool dialog with a menu bar, a plain
 * text editor and a close button. The constructor loads the comment and clears the document's
 * modified flag, so the flag then tracks only edits, imports and saves. importFile replaces the
 * text from a file and marks it changed; save writes it through writeComment and clears the flag
 * only on success. Every way of closing (the close button, the close box, Esc through reject) ends
 * in the overridden done(), which asks through mayClose and keeps the window open unless the
 * changes are saved or discarded.
 */
#include "app/windows/CommentForm.h"

#include "app/windows/ArchiveHost.h"
#include "engine/CakDir2.h"
#include "engine/KestraError.h"
#include "platform/Prompts.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {
// A text file's content: UTF-8, or Latin-1 when the bytes are not valid UTF-8.
QString decodeText(const QByteArray &bytes)
{
    // The decoder records invalid input, so hasError after the call tells whether the bytes were
    // UTF-8; Latin-1 maps every byte to a character and cannot fail, so a lone 0xE9 byte becomes
    // "é".
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}
} // namespace

TCommentForm::TCommentForm(ArchiveHost &host, QWidget *parent)
    : QDialog(parent, Qt::Tool), m_host(host)
{
    setWindowTitle(host.langText(5001));
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("commentText"));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The custom policy replaces the editor's own menu with the same actions as the Edit menu; the
    // menu is built anew on the stack for each request, and the point arrives in editor
    // coordinates, hence mapToGlobal.
    m_text->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_text, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        addEditActions(&menu);
        menu.exec(m_text->mapToGlobal(at));
    });
    layout->addWidget(m_text);
    // Closing asks about unsaved changes as the close box does.
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(host.langText(1107), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->setContentsMargins(6, 0, 6, 6);
    layout->addWidget(buttons);
    // Built after m_text exists, because addEditActions connects its actions to the editor.
    buildMenus(menuBar);
    resize(460, 300);

    m_text->setPlainText(host.directory().ArchiveComment());
    // Clearing the flag after loading makes isModified report only later changes, so closing an
    // untouched comment asks nothing.
    m_text->document()->setModified(false);
}

void TCommentForm::buildMenus(QMenuBar *menuBar)
{
    QMenu *file = menuBar->addMenu(m_host.langText(5002));
    file->setObjectName(QStringLiteral("fileMenu"));
    file->addAction(m_host.langText(5003), this, &TCommentForm::importFile)
        ->setObjectName(QStringLiteral("importAction"));
    file->addSeparator();
    file->addAction(m_host.langText(5004), this, &TCommentForm::save)
        ->setObjectName(QStringLiteral("saveAction"));
    QMenu *edit = menuBar->addMenu(m_host.langText(5005));
    edit->setObjectName(QStringLiteral("editMenu"));
    addEditActions(edit);
}

void TCommentForm::addEditActions(QMenu *menu)
{
    menu->addAction(m_host.langText(5006), m_text, &QPlainTextEdit::cut);
    menu->addAction(m_host.langText(5007), m_text, &QPlainTextEdit::copy);
    menu->addAction(m_host.langText(5008), m_text, &QPlainTextEdit::paste);
    menu->addSeparator();
    menu->addAction(m_host.langText(5009), m_text, &QPlainTextEdit::selectAll);
}

QString TCommentForm::text() const
{
    return m_text->toPlainText();
}

bool TCommentForm::isModified() const
{
    return m_text->document()->isModified();
}

void TCommentForm::ShowComment(ArchiveHost &host)
{
    // Runs on the stack; exec returns only once done() lets the window close.
    TCommentForm form(host, host.mainWindow());
    form.exec();
}

void TCommentForm::importFile()
{
    // Starts in the archive's folder and offers two filters: *.txt files and all files.
    const std::optional<QString> file = Prompts::current().openFile(
        m_host.langText(5003), QFileInfo(m_host.directory().ArchiveName()).path(),
        QStringLiteral("%1 (*.txt);;%2 (*)").arg(m_host.langText(1121), m_host.langText(1117)));
    // An empty optional means the user cancelled the file prompt.
    if (!file)
        return;
    QFile input(*file);
    if (!input.open(QIODevice::ReadOnly)) {
        Prompts::current().messageBox(m_host.langText(5011), input.errorString(),
                                      Prompts::Icon::Error, {Prompts::Button::Ok});
        return;
    }
    // Whole lines, whatever their ending; the text counts as changed.
    QString content = decodeText(input.readAll());
    // CRLF must go first: turning each CR into LF first would make "a\r\nb" into "a\n\nb" with an
    // empty line instead of "a\nb".
    content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    content.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Only one final line break is dropped, so "a\n\n" becomes "a\n".
    if (content.endsWith(QLatin1Char('\n')))
        content.chop(1);
    m_text->setPlainText(content);
    // Marked changed even when the file holds the same text, so closing still offers to save it.
    m_text->document()->setModified(true);
}

void TCommentForm::save()
{
    // On failure the flag stays set, so closing still asks about the text.
    if (writeComment())
        m_text->document()->setModified(false);
}

// The adapter reports a comment it cannot write through the directory's messages; a failure
// that comes back as an exception is shown here and the text stays marked as changed.
bool TCommentForm::writeComment()
{
    // Only KestraError is caught here; other exceptions leave the method.
    try {
        m_host.directory().setArchiveComment(text());
        return true;
    } catch (const KestraError &error) {
        Prompts::current().messageBox(m_host.langText(5011), error.message(), Prompts::Icon::Error,
                                      {Prompts::Button::Ok});
        return false;
    }
}

bool TCommentForm::mayClose()
{
    if (!isModified())
        return true;
    using Button = Prompts::Button;
    const Button answer = Prompts::current().messageBox(
        m_host.langText(5011), m_host.langText(5010), Prompts::Icon::Question,
        {Button::Yes, Button::No, Button::Cancel});
    // Yes saves, and a failed save keeps the window open with the text; No discards; Cancel, or
    // any other answer, keeps the window open.
    if (answer == Button::Yes)
        return writeComment();
    return answer == Button::No;
}

void TCommentForm::done(int result)
{
    // Every result, Accepted included, goes through the question; when it fails QDialog::done is
    // skipped and exec keeps running.
    if (mayClose())
        QDialog::done(result);
}

void TCommentForm::closeEvent(QCloseEvent *event)
{
    // The close box goes through done(), which asks about unsaved changes once.
    event->ignore();
    // Ignoring the event stops Qt from closing the window itself, so a Cancel answer really keeps
    // it open; done() hides it when allowed.
    done(Rejected);
}
