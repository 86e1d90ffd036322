/*
 * Runs the shell helper's window. The constructor reads kestra's settings and language and builds
 * four stacked pages (extract, add, an empty one, product). It then sizes the window to its
 * translated captions and routes m_directory's message, progress and password callbacks into the
 * form. Dispatch must run next: it reads the parsed command, picks a page and, for extraction,
 * opens the archive, so that SwitchData and m_directory are ready when OK is pressed. Button1Click
 * extracts, and Button4Click or QuickAdd add through runAdd; each engine call runs inside guarded,
 * errors gather in m_errors, and showFailure reports them and sets m_failed.
 */
#include "helper/MainForm.h"

#include "app/settings/LanguageFile.h"
#include "app/shell/ArchiveMail.h"
#include "app/shell/FileChooser.h"
#include "app/windows/GetPasswordForm.h"
#include "app/windows/PasswordForm.h"
#include "app/windows/ProgressForm.h"
#include "app/windows/WindowHelpers.h"
#include "engine/KestraError.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "helper/ExtractFolder.h"
#include "platform/Folders.h"
#include "platform/Prompts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace Dummy {

namespace {

// Smallest client size; fitWindow grows either side only when the layout's size hint asks for
// more.
constexpr int ClientWidth = 272;
constexpr int ClientHeight = 329;
// Height of the banner label and of the picture painted for it.
constexpr int BannerHeight = 50;
// Longest mail subject, in characters, that mailArchive passes on.
constexpr int SubjectLimit = 255;
// showFailure lists at most this many lines and sums up the rest as "(+n)".
constexpr int MaxShownErrors = 15;
// How long the product page stays up while kestra starts.
constexpr int ProductPageMs = 1500;

// The leading space stays in the title bar; showFailure trims it for the message box title.
const QString WindowCaption = QStringLiteral(" Kestra3 - Shell");

// Sets the object name and hands back the same pointer, so a widget can be made, named and stored
// in one expression.
template <class T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Paints a dark-to-light blue gradient from left to right, with the product name at the left and
// "Shell" at the bottom right; fitWindow passes the final window width so the banner spans it.
QPixmap bannerPicture(int width)
{
    QPixmap picture(width, BannerHeight);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0, QColor(0x1f, 0x3a, 0x68));
    gradient.setColorAt(1, QColor(0x6f, 0x9f, 0xd8));
    painter.fillRect(picture.rect(), gradient);
    QFont font = painter.font();
    font.setPixelSize(24);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect().adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Kestra 3"));
    font.setPixelSize(12);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(picture.rect().adjusted(0, 0, -10, -6), Qt::AlignBottom | Qt::AlignRight,
                     QStringLiteral("Shell"));
    return picture;
}

QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    // Auto-default is off, so only the buttons given setDefault (Button1, Button4) are the default
    // of their page.
    auto *widget = named(new QPushButton(QString::fromUtf8(caption), parent), name);
    widget->setAutoDefault(false);
    return widget;
}

} // namespace

// A tool window that stays on top, with a title bar and minimise and maximise buttons; m_command
// is parsed from the arguments before the body runs, and Dispatch reads it later.
TMainForm::TMainForm(const QStringList &arguments, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowStaysOnTopHint),
      m_command(ShellCommand::fromArguments(arguments))
{
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(WindowCaption);
    ProgramFolder = Folders::programFolder();
    SettingsFolder = Folders::settingsFolder();
    LanguagesFolder = ProgramFolder + QStringLiteral("Languages/");
    // kestra's settings, read with its rules; dummy never writes them.
    m_settings = LoadSettings(SettingsFolder + QStringLiteral("config.ini"),
                              SettingsFolder + QStringLiteral("Skins/"));
    // The language chosen in kestra's settings, set before applyLanguage fetches the captions.
    LanguageFile = m_settings.Main.Language;
    // dummy's progress window is always above the other windows, whatever kestra's choice.
    m_settings.Main.OntopCB = true;

    // The order matters: applyLanguage needs the widgets of buildWindow, and fitWindow must
    // measure after the translated captions are set, or a longer translation would be cut off.
    buildWindow();
    applyLanguage();
    fitWindow();
    connectDirectoryEvents();
    // A top-level window of its own, centred on the desktop like the main window.
    m_progressForm = std::make_unique<TProgressForm>(*this, nullptr);
    // A cancel in the progress window is recorded in m_stopped, which Button1Click and runAdd read
    // once the engine call has returned.
    connect(m_progressForm.get(), &TProgressForm::cancelled, this, [this] { m_stopped = true; });
}

// The three callbacks capture this; clearing them keeps m_directory from calling into the form
// while its members are torn down.
TMainForm::~TMainForm()
{
    m_directory.OnCMessage = nullptr;
    m_directory.OnCProgress = nullptr;
    m_directory.OnCPassword = nullptr;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Quits only when the close was accepted; every path that ends the form (Annulla, the end of
    // an operation, the product page timer) goes through close and so ends the process.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::quit();
}

QString TMainForm::langText(int number) const
{
    return GetLangText(languageFile(), number);
}

QString TMainForm::tempFolder() const
{
    return TempRoot();
}

int TMainForm::currentPage() const
{
    // The index follows the order in which buildWindow adds the pages: extract 0, add 1, the empty
    // page 2, product 3.
    return PageControl1->currentIndex();
}

// --- The window ---------------------------------------------------------------------------

void TMainForm::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Image1 = named(new QLabel(this), "Image1");
    Image1->setFixedHeight(BannerHeight);
    layout->addWidget(Image1);
    PageControl1 = named(new QStackedWidget(this), "PageControl1");
    PageControl1->addWidget(buildExtractPage());
    PageControl1->addWidget(buildAddPage());
    // An empty page that keeps the product page at index 3.
    PageControl1->addWidget(named(new QWidget(PageControl1), "TabSheet3"));
    PageControl1->addWidget(buildProductPage());
    layout->addWidget(PageControl1);
}

// The window keeps its compact size unless a language's captions need more room: captions are
// never cut off.
void TMainForm::fitWindow()
{
    // Example: if a translation makes the layout ask for 300 by 320, the window becomes 300 by 329
    // and the banner is painted 300 wide.
    const QSize needed = layout()->sizeHint();
    const int width = qMax(ClientWidth, needed.width());
    setFixedSize(width, qMax(ClientHeight, needed.height()));
    Image1->setPixmap(bannerPicture(width));
    // Centred on the screen's available area; with no screen the window keeps the position Qt
    // gives it.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

QWidget *TMainForm::buildExtractPage()
{
    auto *page = named(new QWidget(this), "TabSheet1");
    auto *layout = new QVBoxLayout(page);
    XPGroupBox1 = named(new QGroupBox(QStringLiteral("Opzoni estrazione"), page), "XPGroupBox1");
    auto *group = new QVBoxLayout(XPGroupBox1);
    UpdateRB = named(new QRadioButton(QStringLiteral("Aggiorna i file esistenti"), XPGroupBox1),
                     "UpdateRB");
    OverwriteRB =
        named(new QRadioButton(QStringLiteral("Sovrascrivi i file esistenti"), XPGroupBox1),
              "OverwriteRB");
    // Defaults: overwrite, keep folder names, and extract into a folder named after the archive.
    OverwriteRB->setChecked(true);
    FolderCB =
        named(new QCheckBox(QStringLiteral("Usa percorso cartella"), XPGroupBox1), "FolderCB");
    FolderCB->setChecked(true);
    CreateDirCB =
        named(new QCheckBox(QStringLiteral("Crea una cartella con il nome del file"), XPGroupBox1),
              "CreateDirCB");
    CreateDirCB->setChecked(true);
    group->addWidget(UpdateRB);
    group->addWidget(OverwriteRB);
    group->addWidget(FolderCB);
    group->addWidget(CreateDirCB);
    auto *folderRow = new QHBoxLayout;
    DirEdit = named(new QLineEdit(XPGroupBox1), "DirEdit");
    // The target folder is set only by Dispatch or ButtonDirClick, and both widgets are shown only
    // for /ext2; otherwise extraction goes beside the archive.
    DirEdit->setReadOnly(true);
    DirEdit->hide();
    ButtonDir = button(XPGroupBox1, "ButtonDir", "...");
    ButtonDir->setFixedWidth(28);
    ButtonDir->hide();
    folderRow->addWidget(DirEdit);
    folderRow->addWidget(ButtonDir);
    group->addLayout(folderRow);
    group->addStretch();
    layout->addWidget(XPGroupBox1);
    auto *buttons = new QHBoxLayout;
    Button1 = button(page, "Button1", "OK");
    Button1->setDefault(true);
    Button2 = button(page, "Button2", "Annulla");
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    // Annulla closes the window, which through closeEvent ends the program.
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);
    connect(ButtonDir, &QPushButton::clicked, this, &TMainForm::ButtonDirClick);
    return page;
}

QWidget *TMainForm::buildAddPage()
{
    auto *page = named(new QWidget(this), "TabSheet2");
    auto *layout = new QVBoxLayout(page);
    XPGroupBox2 =
        named(new QGroupBox(QStringLiteral("Opzioni creazione archvio"), page), "XPGroupBox2");
    auto *group = new QVBoxLayout(XPGroupBox2);
    HiddenCB =
        named(new QCheckBox(QStringLiteral("Includi i file nascosti e di sistema"), XPGroupBox2),
              "HiddenCB");
    // Defaults for adding; QuickAdd ignores these boxes and sets the same values itself.
    HiddenCB->setChecked(true);
    RecurseCB =
        named(new QCheckBox(QStringLiteral("Includi sotto-cartelle"), XPGroupBox2), "RecurseCB");
    RecurseCB->setChecked(true);
    EncryptCB = named(new QCheckBox(QStringLiteral("Cripta archivio"), XPGroupBox2), "EncryptCB");
    DirNameCB =
        named(new QCheckBox(QStringLiteral("Salva percorso cartelle"), XPGroupBox2), "DirNameCB");
    DirNameCB->setChecked(true);
    auto *paths = new QHBoxLayout;
    FullRB = named(new QRadioButton(QStringLiteral("Completo"), XPGroupBox2), "FullRB");
    RelRB = named(new QRadioButton(QStringLiteral("Relativo"), XPGroupBox2), "RelRB");
    RelRB->setChecked(true);
    paths->addSpacing(18);
    paths->addWidget(FullRB);
    paths->addWidget(RelRB);
    group->addWidget(HiddenCB);
    group->addWidget(RecurseCB);
    group->addWidget(EncryptCB);
    group->addWidget(DirNameCB);
    group->addLayout(paths);
    Label1 = named(new QLabel(QStringLiteral("File:"), XPGroupBox2), "Label1");
    group->addWidget(Label1);
    auto *fileRow = new QHBoxLayout;
    FileEdit = named(new QLineEdit(XPGroupBox2), "FileEdit");
    // Read-only: the archive name comes from Dispatch or FileButtonClick.
    FileEdit->setReadOnly(true);
    FileButton = button(XPGroupBox2, "FileButton", "...");
    FileButton->setFixedWidth(28);
    fileRow->addWidget(FileEdit);
    fileRow->addWidget(FileButton);
    group->addLayout(fileRow);
    group->addStretch();
    layout->addWidget(XPGroupBox2);
    auto *buttons = new QHBoxLayout;
    Button4 = button(page, "Button4", "OK");
    Button4->setDefault(true);
    Button5 = button(page, "Button5", "Annulla");
    buttons->addWidget(Button4);
    buttons->addWidget(Button5);
    layout->addLayout(buttons);
    connect(Button4, &QPushButton::clicked, this, &TMainForm::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &QWidget::close);
    connect(FileButton, &QPushButton::clicked, this, &TMainForm::FileButtonClick);
    return page;
}

QWidget *TMainForm::buildProductPage()
{
    auto *page = named(new QWidget(this), "TabSheet4");
    auto *layout = new QVBoxLayout(page);
    // applyLanguage leaves this label alone, as it does Button3's caption.
    Label2 = named(new QLabel(QStringLiteral("Kestra 3.0.0"), page), "Label2");
    QFont font(QStringLiteral("Arial Black"));
    font.setPixelSize(32);
    font.setBold(true);
    Label2->setFont(font);
    Label2->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(Label2);
    layout->addStretch();
    Button3 = button(page, "Button3", "OK");
    layout->addWidget(Button3);
    connect(Button3, &QPushButton::clicked, this, &QWidget::close);
    return page;
}

void TMainForm::applyLanguage()
{
    // Captions come from the language file by number; the OK and Annulla buttons of both pages
    // share 23006 and 23007.
    XPGroupBox1->setTitle(langText(23001));
    UpdateRB->setText(langText(23002));
    OverwriteRB->setText(langText(23003));
    FolderCB->setText(langText(23004));
    CreateDirCB->setText(langText(23005));
    Button1->setText(langText(23006));
    Button4->setText(langText(23006));
    Button2->setText(langText(23007));
    Button5->setText(langText(23007));
    XPGroupBox2->setTitle(langText(23008));
    HiddenCB->setText(langText(23009));
    RecurseCB->setText(langText(23010));
    EncryptCB->setText(langText(23011));
    DirNameCB->setText(langText(23012));
    FullRB->setText(langText(23013));
    RelRB->setText(langText(23014));
    Label1->setText(langText(23015));
}

void TMainForm::connectDirectoryEvents()
{
    // Error messages are kept: an operation that reported one ended in failure.
    m_directory.OnCMessage = [this](void *, int cErrCode, int, MessageType type,
                                    const QString &message) {
        // A file kept because the user said no at the overwrite question is what was asked for.
        if (type == MtError && cErrCode != MsgUserSkip)
            m_errors << (message.isEmpty() ? messageText(MessageCode(cErrCode)) : message);
    };
    // ZIP reports add every amount; other kinds add only when the file name differs from the last
    // report. Example: reports ("a", 100), ("a", 100), ("b", 50) give 250 for ZIP and 150
    // otherwise.
    m_directory.OnCProgress = [this](void *, const QString &fileName, qint64,
                                     qint64 justCompleted) {
        if (m_directory.ArchiveType == _Zip || fileName != LastProgressFile)
            ProgressTotal += justCompleted;
        m_progressForm->setFileLine(fileName);
        m_progressForm->setPosition(ProgressTotal);
        LastProgressFile = fileName;
    };
    m_directory.OnCPassword = [this](void *, const QString &, const QString &,
                                     QString &newPassword) {
        // The answer goes back to the engine through newPassword.
        newPassword = TGetPasswordForm::Ask(*this);
    };
}

// --- Dispatch -----------------------------------------------------------------------------

bool TMainForm::Dispatch()
{
    // Copied so that the button handlers can test the switch and use its data.
    ShellSwitch = m_command.ShellSwitch;
    SwitchData = m_command.SwitchData;
    if (m_command.isExtract()) {
        Handled = true;
        // Made absolute, so the archive's folder shown in DirEdit, and later passed to
        // ExtractFolderPath, is a full path.
        SwitchData = QFileInfo(SwitchData).absoluteFilePath();
        PageControl1->setCurrentIndex(ExtractPage);
        DirEdit->setText(ExtractFilePath(SwitchData));
        if (ShellSwitch == QLatin1String("/ext2")) {
            DirEdit->show();
            ButtonDir->show();
        }
        // Checks go from cheap to costly: the file exists, its kind can be extracted, then it
        // opens; each failure shows a box and returns false.
        if (!QFileInfo(SwitchData).isFile()) {
            showFailure(QStringLiteral("%1: %2").arg(SwitchData, messageText(MsgArchiveNotFound)));
            return false;
        }
        if (!m_directory.CanHandle(SwitchData, _OpExtract)) {
            showFailure(QStringLiteral("%1: %2").arg(SwitchData, messageText(MsgUnknownFileType)));
            return false;
        }
        m_errors.clear();
        // Opening fails on an exception or on an error reported through OnCMessage, which is why
        // m_errors is cleared first.
        if (!guarded([this] { m_directory.OpenArchive(SwitchData); }) || !m_errors.isEmpty()) {
            showFailure(QString());
            return false;
        }
        return true;
    }
    if (m_command.isAdd()) {
        Handled = true;
        PageControl1->setCurrentIndex(AddPage);
        m_fileList = ShellFileList::parse(SwitchData);
        if (!m_fileList.isUsable()) {
            showFailure(QStringLiteral("Nothing to add: %1").arg(SwitchData));
            return false;
        }
        if (ShellSwitch == QLatin1String("/add2")) {
            // /add2 adds at once, as a new archive at the list's archive path; the add page is
            // never used, and false is returned once the work is done.
            QuickAdd();
            return false;
        }
        // /add4 asks for an existing archive: OK stays disabled until FileButtonClick finds one.
        if (ShellSwitch == QLatin1String("/add4"))
            Button4->setEnabled(false);
        else
            FileEdit->setText(m_fileList.archivePath());
        return true;
    }
    if (m_command.lacksData()) {
        Handled = true;
        showFailure(QStringLiteral("%1: %2").arg(ShellSwitch, messageText(MsgFileNotExist)));
        return false;
    }
    // Anything else (no argument, a skin or plug-in package): the product page while the
    // archive manager starts, without the argument.
    PageControl1->setCurrentIndex(ProductPage);
    // Starts kestra, then closes after ProductPageMs, and closeEvent quits.
    startArchiveManager();
    QTimer::singleShot(ProductPageMs, this, &QWidget::close);
    return true;
}

void TMainForm::startArchiveManager()
{
    const QString program = ProgramFolder + QStringLiteral("kestra");
    // Runs kestra from the program folder with no arguments and the home folder as working folder;
    // detached, so it is not tied to this process.
    if (!QProcess::startDetached(program, {}, QDir::homePath()))
        showFailure(QStringLiteral("Unable to run \"%1\"").arg(program));
}

// --- Extraction ---------------------------------------------------------------------------

void TMainForm::Button1Click()
{
    // Without the create-folder box, entries go straight into DirEdit's folder.
    QString target = AppendSlash(DirEdit->text());
    if (CreateDirCB->isChecked())
        target = ExtractFolderPath(target, SwitchData);
    // Taken before extracting: only a folder that did not exist yet may be removed afterwards.
    const bool created = !QFileInfo::exists(target);

    // The bar runs up to the packed size, while OnCProgress adds to ProgressTotal from 0.
    m_progressForm->setMaximum(m_directory.TotalPackedSize());
    m_progressForm->setFirstLine(langText(1043));
    ProgressTotal = 0;
    // The main window hides while the progress window shows.
    hide();
    m_progressForm->setPosition(0);
    m_progressForm->show();

    ExtractOptionsType &options = m_directory.ExtractOptions;
    options.ExtractAll = true;
    options.Overwrite = OverwriteRB->isChecked();
    options.UseFolderNames = FolderCB->isChecked();
    options.ExtractTo = target;
    // Some kinds extract only the marked entries, whatever ExtractAll says.
    m_directory.SelectAll();
    // Both stop flags are cleared so the run starts unstopped.
    m_directory.setStop(false);
    m_stopped = false;
    m_errors.clear();
    const bool ran = guarded([this] { m_directory.Extract(); });
    m_progressForm->hide();

    // Failure is an exception or any error message kept by OnCMessage.
    const bool failed = !ran || !m_errors.isEmpty();
    // A folder made for this extraction goes again when the user stopped it, or when it failed
    // with nothing extracted. Entries that did come out stay when others failed (each failure
    // is reported); files of a folder that existed before are the engine's to clean up.
    if (created && (m_stopped || (failed && QDir(target).isEmpty())))
        QDir(target).removeRecursively();
    // A stop the user asked for needs no box, even where the engine reports it as an error.
    if (m_stopped)
        m_failed = true;
    else if (failed)
        showFailure(QString());
    // Every outcome ends in close, and so in quitting.
    close();
}

void TMainForm::ButtonDirClick()
{
    const std::optional<QString> folder =
        Prompts::current().chooseFolder(langText(23001), DirEdit->text());
    // A cancelled or empty choice keeps the folder shown.
    if (folder && !folder->isEmpty())
        DirEdit->setText(AppendSlash(*folder));
}

// --- Adding -------------------------------------------------------------------------------

void TMainForm::fillAddFiles()
{
    // Shared by Button4Click and QuickAdd: the file list's planned size becomes the progress
    // maximum.
    PlannedBytes = m_fileList.plannedBytes();
    m_directory.AddOptions.Files = m_fileList.files();
    m_progressForm->setMaximum(PlannedBytes);
    m_progressForm->setFirstLine(langText(2020));
}

void TMainForm::Button4Click()
{
    fillAddFiles();
    AddOptionsType &options = m_directory.AddOptions;
    // "Annulla" in the password window adds without encryption.
    if (EncryptCB->isChecked() && !TPasswordForm::AskNewPassword(*this, this))
        EncryptCB->setChecked(false);
    // Encryption follows the box after the password question, so a cancelled password also clears
    // any password in the options.
    options.Encrypt = EncryptCB->isChecked();
    if (!options.Encrypt)
        options.Password.clear();
    options.BaseFolder = WithoutTrailingSlash(m_fileList.Folder);
    options.Recurse = RecurseCB->isChecked();
    options.StoreFolderNames = DirNameCB->isChecked();
    options.RelativePaths = RelRB->isChecked();
    options.IncludeHidden = HiddenCB->isChecked();

    const QString archive = FileEdit->text();
    // /add3 mails the archive after a successful add; it also passes true as newArchive, so runAdd
    // only names the archive instead of opening it.
    const bool mail = ShellSwitch == QLatin1String("/add3");
    if (runAdd(archive, mail) && mail)
        mailArchive(archive);
    // The password leaves the options whatever the outcome.
    options.Password.clear();
    close();
}

void TMainForm::QuickAdd()
{
    fillAddFiles();
    AddOptionsType &options = m_directory.AddOptions;
    options.Encrypt = false;
    options.Password.clear();
    options.BaseFolder = WithoutTrailingSlash(m_fileList.Folder);
    options.Recurse = true;
    options.StoreFolderNames = true;
    options.RelativePaths = true;
    options.IncludeHidden = true;
    // The result is dropped: runAdd has already reported any failure.
    runAdd(m_fileList.archivePath(), true);
}

bool TMainForm::runAdd(const QString &archive, bool newArchive)
{
    // No archive name: nothing happens and no box is shown.
    if (archive.isEmpty())
        return false;
    if (!m_directory.CanHandle(archive, _OpAdd)) {
        showFailure(QStringLiteral("%1: files cannot be added to this kind of archive (%2)")
                        .arg(archive, messageText(MsgUnknownFileType)));
        return false;
    }
    // Taken before the engine touches the file; it decides below whether a failed add may remove
    // the archive.
    const bool existed = QFileInfo::exists(archive);
    m_errors.clear();
    // For a new archive the engine is only given the name; otherwise the archive is opened first.
    const bool opened = guarded([&] {
        if (newArchive)
            m_directory.SetArchiveNameOnly(archive);
        else
            m_directory.OpenArchive(archive);
    });
    if (!opened || !m_errors.isEmpty()) {
        showFailure(QString());
        return false;
    }

    ProgressTotal = 0;
    // LastProgressFile is cleared, so the first report of this add always counts.
    LastProgressFile.clear();
    hide();
    m_progressForm->setPosition(0);
    m_progressForm->show();
    m_directory.setStop(false);
    m_stopped = false;
    const bool ran = guarded([this] { m_directory.Add(); });
    m_progressForm->hide();

    const bool failed = !ran || !m_errors.isEmpty();
    // An archive this add began is not left half-written: a failed or stopped add removes it.
    // An archive that existed is replaced only by a complete new one (the engine writes beside
    // it and renames), so it stays as it was.
    if ((failed || m_stopped) && !existed)
        QFile::remove(archive);
    // A stop ends quietly with false, so Button4Click sends no mail.
    if (m_stopped) {
        m_failed = true;
        return false;
    }
    if (failed) {
        showFailure(QString());
        return false;
    }
    return true;
}

void TMainForm::mailArchive(const QString &archive)
{
    bool sent = false;
    // MailArchiveFile's exceptions land in m_errors, which is empty on entry because the add
    // before it succeeded.
    guarded([&] {
        sent = MailArchiveFile(m_settings.Main.Mailtype, m_settings.Main.Mailprg, tempFolder(),
                               langText(1034).left(SubjectLimit), archive);
    });
    if (!m_errors.isEmpty())
        showFailure(QString());
    else if (!sent)
        m_failed = true; // SendMail has shown why
}

void TMainForm::FileButtonClick()
{
    const QString folder = ExtractFilePath(FileEdit->text());
    const QStringList filters{QStringLiteral("File ZIP (*.zip)"), QStringLiteral("* (*)")};
    // /add4 picks an existing archive; every other switch asks for a name to save under.
    if (ShellSwitch == QLatin1String("/add4")) {
        const QStringList chosen = FileChooser::current().openFiles(
            this, folder.isEmpty() ? m_fileList.Folder : folder, filters);
        if (chosen.isEmpty())
            return;
        // Only the first chosen file counts; if it is not a file, the name is cleared and OK
        // disabled.
        const bool exists = QFileInfo(chosen.first()).isFile();
        FileEdit->setText(exists ? chosen.first() : QString());
        Button4->setEnabled(exists);
        return;
    }
    const std::optional<FileChooser::SaveAnswer> answer =
        FileChooser::current().saveFile(this, FileEdit->text(), filters);
    if (!answer || answer->fileName.isEmpty())
        return;
    QString name = answer->fileName;
    // A name without an extension gets ".zip": "backup" becomes "backup.zip", while "backup.7z"
    // stays.
    if (TCakDir2::extensionOf(name).isEmpty())
        name += QStringLiteral(".zip");
    FileEdit->setText(name);
}

// --- Failures -----------------------------------------------------------------------------

bool TMainForm::guarded(const std::function<void()> &operation)
{
    // True only when the operation threw nothing; errors reported through OnCMessage don't change
    // it, so callers also check m_errors. Exceptions of other types pass through.
    try {
        operation();
        return true;
    } catch (const KestraError &error) {
        m_errors << error.message();
    } catch (const std::exception &error) {
        m_errors << QString::fromLocal8Bit(error.what());
    }
    return false;
}

void TMainForm::showFailure(const QString &text)
{
    // With no text, the kept errors are shown; with none kept either, the internal-error message
    // is. Example: 20 errors show the first 15 and "(+5)".
    m_failed = true;
    QStringList lines = text.isEmpty() ? m_errors : QStringList{text};
    if (lines.isEmpty())
        lines << messageText(MsgInternalDll);
    if (lines.size() > MaxShownErrors) {
        const qsizetype more = lines.size() - MaxShownErrors;
        lines = lines.mid(0, MaxShownErrors);
        lines << QStringLiteral("(+%1)").arg(more);
    }
    // Also on the error stream, where a file manager keeps what its actions print.
    std::fprintf(stderr, "dummy: %s\n", qPrintable(lines.join(QStringLiteral("\ndummy: "))));
    // The title is the window caption without its leading space.
    Prompts::current().messageBox(windowTitle().trimmed(), lines.join(QLatin1Char('\n')),
                                  Prompts::Icon::Error, {Prompts::Button::Ok});
}

} // namespace Dummy
