/*
 * Asks how dropped files are to be added: three check boxes and two radio buttons in one group,
 * loaded from host.settings().DragDrop and written back only when the dialog is accepted. The two
 * path buttons are enabled only while the folder-names box is checked. AskDropOptions runs the
 * dialog modally and returns whether it was cancelled, which stays true unless "OK" accepted it.
 */
#include "app/windows/DDAddForm.h"

#include "app/settings/Settings.h"
#include "app/windows/ArchiveHost.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TDDAddForm::TDDAddForm(ArchiveHost &host, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_host(host)
{
    setWindowTitle(host.langText(7009));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(host.langText(7001), this);
    auto *groupLayout = new QVBoxLayout(group);
    // Each box is parented to the group and appended to its layout in call order; the object name
    // lets a box be found by name.
    auto makeBox = [group, groupLayout](const QString &text, const char *name) {
        auto *box = new QCheckBox(text, group);
        box->setObjectName(QString::fromLatin1(name));
        groupLayout->addWidget(box);
        return box;
    };
    m_hidden = makeBox(host.langText(7002), "hiddenBox");
    m_recurse = makeBox(host.langText(7003), "recurseBox");
    m_folderNames = makeBox(host.langText(7004), "folderNamesBox");
    auto *paths = new QHBoxLayout;
    m_fullPaths = new QRadioButton(host.langText(7005), group);
    m_fullPaths->setObjectName(QStringLiteral("fullPaths"));
    // Both buttons have the group as parent, so Qt's auto-exclusivity lets only one of them stay
    // checked.
    m_relativePaths = new QRadioButton(host.langText(7006), group);
    m_relativePaths->setObjectName(QStringLiteral("relativePaths"));
    paths->addSpacing(16);
    paths->addWidget(m_fullPaths);
    paths->addWidget(m_relativePaths);
    groupLayout->addLayout(paths);
    layout->addWidget(group);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(host.langText(7007), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(host.langText(7008), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    const DragDropAddSettings &options = host.settings().DragDrop;
    m_hidden->setChecked(options.HiddenCB);
    m_recurse->setChecked(options.RecurseCB);
    m_folderNames->setChecked(options.DirNameCB);
    m_fullPaths->setChecked(options.FullRB);
    // At least one button ends checked: with both stored flags false, Relative is chosen; with
    // both true, checking Relative last unchecks Full.
    m_relativePaths->setChecked(options.RelRB || !options.FullRB);
    auto updatePaths = [this] {
        m_fullPaths->setEnabled(m_folderNames->isChecked());
        m_relativePaths->setEnabled(m_folderNames->isChecked());
    };
    // Called once by hand because toggled fires only on a change, not for the state just loaded.
    updatePaths();
    connect(m_folderNames, &QCheckBox::toggled, this, updatePaths);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fixed to the size hint after every widget is added, so the window cannot be resized.
    setFixedSize(sizeHint());
}

void TDDAddForm::done(int result)
{
    // Any result other than Accepted, Esc included, counts as cancelled and leaves the settings
    // untouched.
    m_cancelled = result != Accepted;
    if (!m_cancelled) {
        DragDropAddSettings &options = m_host.settings().DragDrop;
        options.HiddenCB = m_hidden->isChecked();
        options.RecurseCB = m_recurse->isChecked();
        options.DirNameCB = m_folderNames->isChecked();
        // The buttons keep their state while disabled, so both flags are stored even when folder
        // names are off.
        options.FullRB = m_fullPaths->isChecked();
        options.RelRB = m_relativePaths->isChecked();
    }
    QDialog::done(result);
}

bool TDDAddForm::AskDropOptions(ArchiveHost &host)
{
    TDDAddForm form(host, host.mainWindow());
    // Set before exec, while the window is still hidden.
    form.setWindowFlag(Qt::WindowStaysOnTopHint, host.settings().Main.OntopCB);
    form.exec();
    return form.DdCancelled();
}
