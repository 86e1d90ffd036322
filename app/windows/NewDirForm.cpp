/*
 * A small tool window where the user types a folder name and then clicks the create button or
 * presses Enter in the field. That builds the path below the base folder, reports any file-system
 * error in a message box and closes. Every way of closing passes through done, which records base
 * folder plus typed text, so CreateFolder returns that path however the window was left.
 */
#include "app/windows/NewDirForm.h"

#include "app/windows/ArchiveHost.h"
#include "platform/Prompts.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

TNewDirForm::TNewDirForm(ArchiveHost &host, const QString &baseFolder, QWidget *parent)
    : QDialog(parent, Qt::Tool), m_host(host), m_baseFolder(baseFolder)
{
    setWindowTitle(host.langText(11001));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("folderName"));
    m_name->setMinimumWidth(260);
    auto *create = new QPushButton(host.langText(11002), this);
    create->setObjectName(QStringLiteral("createButton"));
    create->setDefault(true);
    row->addWidget(m_name, 1);
    row->addWidget(create);
    layout->addLayout(row);
    auto *note = new QLabel(host.langText(11003), this);
    note->setObjectName(QStringLiteral("note"));
    layout->addWidget(note);
    // Both the button and Enter in the field lead to create, which closes the window itself.
    connect(create, &QPushButton::clicked, this, &TNewDirForm::create);
    connect(m_name, &QLineEdit::returnPressed, this, &TNewDirForm::create);
}

QString TNewDirForm::CreateFolder(ArchiveHost &host, const QString &baseFolder, QWidget *parent)
{
    TNewDirForm form(host, baseFolder, parent);
    form.exec();
    return form.LastNewFolder();
}

void TNewDirForm::create()
{
    // All missing parents too; a folder that already exists is no error.
    const std::filesystem::path folder(
        QFile::encodeName(m_baseFolder + m_name->text()).toStdString());
    // The error_code overload reports failure here instead of throwing. With an empty name the
    // path is the base folder itself, which already exists and gives no error.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        Prompts::current().messageBox(m_host.langText(11001),
                                      QString::fromStdString(error.message()), Prompts::Icon::Error,
                                      {Prompts::Button::Ok});
    }
    // The window closes after an error too, so done still records the typed path.
    accept();
}

void TNewDirForm::done(int result)
{
    m_lastNewFolder = m_baseFolder + m_name->text();
    QDialog::done(result);
}
