#pragma once
// The start-up question that offers to associate ZIP files with kestra.
//
// The main window calls, when it is first shown (after ApplyLanguage):
//
//     TAssociationForm::AskAtStartup(this, Settings.Main.CheckAssociations,
//                                    languageFile(), ProgramFolder, IconsFolder);
//
// which shows the question modally only when CheckAssociations is on and ".zip" is not
// kestra's. "SI" associates "zip" with ProgramFolder + "kestra" (icon IconsFolder + "_zip.ico")
// and tells the desktop; "No" only closes. However the window closes, CheckAssociations becomes
// "not 'do not ask again'", so the caller saves it with the other settings.

#include <QDialog>

class QCheckBox;

class TAssociationForm : public QDialog
{
    Q_OBJECT
public:
    TAssociationForm(const QString &languageFile, const QString &programFolder,
                     const QString &iconsFolder, QWidget *parent = nullptr);

    // "SI" was chosen and the association written.
    bool Associated() const { return m_associated; }
    // The value of "CheckAssociations" after the window closed.
    bool CheckAssociations() const { return m_checkAssociations; }

    // The question is due: checkAssociations is on and ".zip" is not this program's.
    static bool IsDue(bool checkAssociations);
    // Shows the question when it is due and stores its outcome in checkAssociations. True when
    // it was shown.
    static bool AskAtStartup(QWidget *parent, bool &checkAssociations, const QString &languageFile,
                             const QString &programFolder, const QString &iconsFolder);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void associateNow();

    QString m_programFolder;
    QString m_iconsFolder;
    QCheckBox *m_dontAskAgain = nullptr;
    bool m_associated = false;
    bool m_checkAssociations = true;
};
