/*
 * Builds and runs the join dialog. The user picks the first volume of a split ZIP archive, a
 * target folder and a name, and join hands them to ZipVolumes::ReadSpan under ProgressRun.
 * ShowForm creates the form on the stack for each call and runs it modally. join hides the form
 * during the work and shows it again unless the join succeeded, so a failed or stopped run returns
 * to the same fields.
 */
#include "app/utilities/ReadSpanForm.h"

#include "app/utilities/ProgressRun.h"
#include "app/windows/ArchiveHost.h"
#include "app/windows/WindowHelpers.h"
#include "formats/ziputil/ZipVolumes.h"
#include "platform/Prompts.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TReadSpanForm::TReadSpanForm(ArchiveHost &host, QWidget *parent)
    : QDialog(parent, Qt::Tool), m_host(host)
{
    setWindowTitle(host.langText(15001));
    auto *layout = new QVBoxLayout(this);
    // Shared by both group boxes: each field and browse button gets the given object name. The
    // source and folder fields are read-only and are filled only through the browse dialogs.
    const auto field = [](QWidget *parent, const char *name, bool readOnly) {
        auto *edit = new QLineEdit(parent);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(readOnly);
        return edit;
    };
    const auto browse = [](QWidget *parent, const char *name) {
        auto *button = new QPushButton(QStringLiteral("..."), parent);
        button->setObjectName(QLatin1String(name));
        button->setFixedWidth(28);
        // The browse buttons and Btn2 give up auto-default, which leaves Btn1 as the button the
        // dialog presses on Enter.
        button->setAutoDefault(false);
        return button;
    };

    auto *source = new QGroupBox(host.langText(15002), this);
    source->setObjectName(QStringLiteral("GroupBox1"));
    auto *sourceGrid = new QGridLayout(source);
    m_inFile = field(source, "InFile", true);
    QPushButton *button1 = browse(source, "Button1");
    sourceGrid->addWidget(new QLabel(host.langText(15004), source), 0, 0);
    sourceGrid->addWidget(m_inFile, 0, 1);
    sourceGrid->addWidget(button1, 0, 2);
    layout->addWidget(source);

    auto *target = new QGroupBox(host.langText(15003), this);
    target->setObjectName(QStringLiteral("GroupBox2"));
    auto *targetGrid = new QGridLayout(target);
    m_pathFile = field(target, "PathFile", true);
    QPushButton *button2 = browse(target, "Button2");
    m_outFile = field(target, "OutFile", false);
    targetGrid->addWidget(new QLabel(host.langText(15005), target), 0, 0);
    targetGrid->addWidget(m_pathFile, 0, 1);
    targetGrid->addWidget(button2, 0, 2);
    targetGrid->addWidget(new QLabel(host.langText(15006), target), 1, 0);
    targetGrid->addWidget(m_outFile, 1, 1, 1, 2);
    layout->addWidget(target);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btn1 = new QPushButton(host.langText(15007), this);
    m_btn1->setObjectName(QStringLiteral("Btn1"));
    m_btn2 = new QPushButton(host.langText(15008), this);
    m_btn2->setObjectName(QStringLiteral("Btn2"));
    m_btn2->setAutoDefault(false);
    buttons->addWidget(m_btn1);
    buttons->addWidget(m_btn2);
    layout->addLayout(buttons);

    connect(button1, &QPushButton::clicked, this, &TReadSpanForm::chooseSource);
    connect(button2, &QPushButton::clicked, this, &TReadSpanForm::chooseFolder);
    connect(m_btn1, &QPushButton::clicked, this, &TReadSpanForm::join);
    connect(m_btn2, &QPushButton::clicked, this, [this] {
        m_inFile->setFocus();
        close();
    });
    setMinimumWidth(560);
}

void TReadSpanForm::ShowForm(ArchiveHost &host)
{
    TReadSpanForm form(host, host.mainWindow());
    form.exec();
}

void TReadSpanForm::showEvent(QShowEvent *event)
{
    // Shown again after a failed or stopped run, the window keeps what was typed.
    if (!m_shownOnce) {
        m_shownOnce = true;
        for (QLineEdit *edit : {m_inFile, m_pathFile, m_outFile})
            edit->clear();
        m_inFile->setFocus();
    }
    QDialog::showEvent(event);
}

void TReadSpanForm::chooseSource()
{
    // The dialog starts in the folder of the current source. Picking a file also proposes its
    // folder as the target, which the user can still change with Button2.
    const std::optional<QString> file = Prompts::current().openFile(
        windowTitle().trimmed(), QFileInfo(m_inFile->text()).absolutePath(),
        QtFileFilters(QStringLiteral("Archivi Zip|*.zip")).join(QStringLiteral(";;")));
    if (!file)
        return;
    m_inFile->setText(*file);
    m_pathFile->setText(QFileInfo(*file).absolutePath());
}

void TReadSpanForm::chooseFolder()
{
    const std::optional<QString> folder =
        Prompts::current().chooseFolder(windowTitle().trimmed(), m_pathFile->text());
    if (folder)
        m_pathFile->setText(*folder);
}

void TReadSpanForm::join()
{
    m_inFile->setFocus();
    if (m_inFile->text().isEmpty() || m_pathFile->text().isEmpty() || m_outFile->text().isEmpty()) {
        Prompts::current().messageBox(m_host.langText(15012), m_host.langText(15009),
                                      Prompts::Icon::Warning, {Prompts::Button::Ok});
        return;
    }
    // The folder gets a trailing slash so it can be joined with the name: "/data" and "big" give
    // "/data/big", then "/data/big.zip". A name already ending in ".ZIP" keeps its own suffix.
    if (!m_pathFile->text().endsWith(QLatin1Char('/')))
        m_pathFile->setText(m_pathFile->text() + QLatin1Char('/'));
    QString target = m_pathFile->text() + m_outFile->text();
    if (QFileInfo(target).suffix().toLower() != QLatin1String("zip"))
        target += QStringLiteral(".zip");
    // An existing target is refused here rather than overwritten.
    if (QFileInfo::exists(target)) {
        Prompts::current().messageBox(m_host.langText(15011), m_host.langText(15009),
                                      Prompts::Icon::Error, {Prompts::Button::Ok});
        return;
    }
    // first and target stay on this frame for the whole run, which the by-reference lambda needs.
    const QString first = m_inFile->text();
    // Hidden while the progress window is up, and shown again with the fields kept when the run
    // does not finish.
    hide();
    const ProgressRun::Outcome outcome = ProgressRun::run(
        m_host, windowTitle().trimmed(), QFileInfo(first).fileName(),
        [&](const ProgressRun::Report &report) { ZipVolumes::ReadSpan(first, target, report); });
    // Both Stopped and Failed come back here; for Failed, run has already shown its error box.
    if (outcome != ProgressRun::Outcome::Done) {
        show();
        return;
    }
    // Only a completed join reports success and closes the form.
    Prompts::current().messageBox(m_host.langText(15009), m_host.langText(15010),
                                  Prompts::Icon::Information, {Prompts::Button::Ok});
    close();
}
