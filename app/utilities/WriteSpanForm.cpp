/*
 * Splits a zip archive into volumes of a size given in Kb. The browse buttons fill the read-only
 * source and folder fields; choosing a source also sets the folder to its own and shows its size.
 * split checks the fields, refuses a volume larger than the archive and volume names that would
 * land on the source, then hides the window while ProgressRun runs ZipVolumes::WriteSpan. After a
 * failed or stopped run the window returns with its fields kept; after success a message is shown
 * and the window closes.
 */
#include "app/utilities/WriteSpanForm.h"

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

namespace {

// Source file and target folder are created read-only, so they change only through the browse
// buttons; name and size are typed.
QLineEdit *field(QWidget *parent, const char *name, bool readOnly)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(readOnly);
    return edit;
}

QPushButton *browseButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedWidth(28);
    // Not auto-default, so focusing a browse button does not make it take Enter from Btn1.
    button->setAutoDefault(false);
    return button;
}

// The target with ".zip" appended unless its extension already is ".zip" in any case.
QString zipTarget(const QString &path)
{
    // "part" gives "part.zip", "part.ZIP" stays, "part.zip.bak" gives "part.zip.bak.zip".
    return QFileInfo(path).suffix().toLower() == QLatin1String("zip")
               ? path
               : path + QStringLiteral(".zip");
}

} // namespace

TWriteSpanForm::TWriteSpanForm(ArchiveHost &host, QWidget *parent)
    : QDialog(parent, Qt::Tool), m_host(host)
{
    setWindowTitle(host.langText(21001));
    auto *layout = new QVBoxLayout(this);

    auto *source = new QGroupBox(host.langText(21002), this);
    source->setObjectName(QStringLiteral("GroupBox1"));
    auto *sourceGrid = new QGridLayout(source);
    m_inFile = field(source, "InFile", true);
    auto *button1 = browseButton(source, "Button1");
    m_dimLabel = new QLabel(source);
    m_dimLabel->setObjectName(QStringLiteral("DimLabel"));
    sourceGrid->addWidget(new QLabel(host.langText(21004), source), 0, 0);
    sourceGrid->addWidget(m_inFile, 0, 1);
    sourceGrid->addWidget(button1, 0, 2);
    sourceGrid->addWidget(new QLabel(host.langText(21005), source), 1, 0);
    sourceGrid->addWidget(m_dimLabel, 1, 1, 1, 2);
    layout->addWidget(source);

    auto *target = new QGroupBox(host.langText(21003), this);
    target->setObjectName(QStringLiteral("GroupBox2"));
    auto *targetGrid = new QGridLayout(target);
    m_outPath = field(target, "OutPath", true);
    auto *button2 = browseButton(target, "Button2");
    m_outFile = field(target, "OutFile", false);
    m_dim = field(target, "Dim", false);
    m_dim->setMaximumWidth(120);
    targetGrid->addWidget(new QLabel(host.langText(21006), target), 0, 0);
    targetGrid->addWidget(m_outPath, 0, 1);
    targetGrid->addWidget(button2, 0, 2);
    targetGrid->addWidget(new QLabel(host.langText(21007), target), 1, 0);
    targetGrid->addWidget(m_outFile, 1, 1, 1, 2);
    targetGrid->addWidget(new QLabel(host.langText(21008), target), 2, 0);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_dim);
    sizeRow->addWidget(new QLabel(QStringLiteral("Kb"), target));
    sizeRow->addStretch();
    targetGrid->addLayout(sizeRow, 2, 1, 1, 2);
    layout->addWidget(target);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btn1 = new QPushButton(host.langText(21009), this);
    m_btn1->setObjectName(QStringLiteral("Btn1"));
    m_btn2 = new QPushButton(host.langText(21010), this);
    m_btn2->setObjectName(QStringLiteral("Btn2"));
    // Like the browse buttons, Btn2 does not take Enter when focused.
    m_btn2->setAutoDefault(false);
    buttons->addWidget(m_btn1);
    buttons->addWidget(m_btn2);
    layout->addLayout(buttons);

    connect(button1, &QPushButton::clicked, this, &TWriteSpanForm::chooseSource);
    connect(button2, &QPushButton::clicked, this, &TWriteSpanForm::chooseFolder);
    connect(m_btn1, &QPushButton::clicked, this, &TWriteSpanForm::split);
    connect(m_btn2, &QPushButton::clicked, this, [this] {
        m_inFile->setFocus();
        close();
    });
    setMinimumWidth(560);
}

void TWriteSpanForm::ShowForm(ArchiveHost &host)
{
    TWriteSpanForm form(host, host.mainWindow());
    form.exec();
}

void TWriteSpanForm::showEvent(QShowEvent *event)
{
    // Shown again after a failed or stopped run, the window keeps what was typed.
    if (!m_shownOnce) {
        m_shownOnce = true;
        for (QLineEdit *edit : {m_inFile, m_outPath, m_outFile, m_dim})
            edit->clear();
        m_dimLabel->clear();
        m_inFile->setFocus();
    }
    QDialog::showEvent(event);
}

void TWriteSpanForm::chooseSource()
{
    const std::optional<QString> file = Prompts::current().openFile(
        windowTitle().trimmed(), QFileInfo(m_inFile->text()).absolutePath(),
        QtFileFilters(QStringLiteral("Archivi Zip|*.zip")).join(QStringLiteral(";;")));
    if (!file)
        return;
    const QFileInfo info(*file);
    m_inFile->setText(*file);
    // The target folder defaults to the source's own, with a trailing slash because split joins
    // folder and name by plain concatenation.
    m_outPath->setText(info.absolutePath() + QLatin1Char('/'));
    // Whole Kb rounded down: 1,500,000 bytes shows "1464 Kb".
    m_dimLabel->setText(QStringLiteral("%1 Kb").arg(info.size() / 1024));
}

void TWriteSpanForm::chooseFolder()
{
    const std::optional<QString> folder =
        Prompts::current().chooseFolder(windowTitle().trimmed(), m_outPath->text());
    if (!folder)
        return;
    // Same trailing slash rule as in chooseSource.
    m_outPath->setText(folder->endsWith(QLatin1Char('/')) ? *folder : *folder + QLatin1Char('/'));
}

void TWriteSpanForm::split()
{
    // Any empty field makes the button do nothing, with no message.
    if (m_inFile->text().isEmpty() || m_outPath->text().isEmpty() || m_outFile->text().isEmpty() ||
        m_dim->text().isEmpty())
        return;
    bool whole = false;
    // The trimmed text must be a whole number: " 1440 " is taken, "1.44" and "1440k" are not.
    const qint64 kilobytes = m_dim->text().trimmed().toLongLong(&whole);
    if (!whole) {
        Prompts::current().messageBox(
            Prompts::mainCaption(),
            QStringLiteral("'%1' is not a valid integer value").arg(m_dim->text()),
            Prompts::Icon::Error, {Prompts::Button::Ok});
        m_dim->setFocus();
        return;
    }
    // One Kb is 1024 bytes: 1440 gives 1,474,560.
    const qint64 volume = kilobytes * 1024;
    const QString source = m_inFile->text();
    // A volume larger than the whole archive would not split it; focus returns to the size field
    // with no message.
    if (volume > QFileInfo(source).size()) {
        m_dim->setFocus();
        return;
    }
    // Folder "/d/" and name "backup" give "/d/backup.zip".
    const QString target = zipTarget(m_outPath->text() + m_outFile->text());
    // A volume written over the archive being split would destroy it while it is read.
    const QString sourcePath = QFileInfo(source).absoluteFilePath();
    // How many volume numbers to check: whole volumes plus two for a remainder and slack. A
    // 10,000-byte archive with 4096-byte volumes checks numbers 1 to 4; the max guards against a
    // zero size.
    const qint64 mostVolumes = QFileInfo(source).size() / std::max<qint64>(volume, 1) + 2;
    for (int number = 1; number <= mostVolumes; ++number) {
        if (QFileInfo(ZipVolumes::volumeName(target, number)).absoluteFilePath() == sourcePath) {
            Prompts::current().messageBox(
                Prompts::mainCaption(),
                QStringLiteral("The volumes would replace the archive being split: %1")
                    .arg(QFileInfo(source).fileName()),
                Prompts::Icon::Error, {Prompts::Button::Ok});
            m_outFile->setFocus();
            return;
        }
    }

    // Hidden while ProgressRun shows the progress.
    hide();
    const ProgressRun::Outcome outcome =
        ProgressRun::run(m_host, windowTitle().trimmed(), QFileInfo(source).fileName(),
                         [&](const ProgressRun::Report &report) {
                             // Runs inside ProgressRun with everything captured by reference; what
                             // WriteSpan returns is kept in m_written.
                             m_written = ZipVolumes::WriteSpan(source, target, volume, report);
                         });
    if (outcome != ProgressRun::Outcome::Done) {
        // The window stays for another try; the message of a failure was shown.
        show();
        return;
    }
    // Caption and text both come from the language texts.
    Prompts::current().messageBox(m_host.langText(21012), m_host.langText(21011),
                                  Prompts::Icon::Information, {Prompts::Button::Ok});
    // Closing ends exec in ShowForm.
    close();
}
