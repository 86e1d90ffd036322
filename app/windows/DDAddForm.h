#pragma once
// The small options window shown when files are dropped on an archive window: include hidden
// files and sub-folders, store folder names fully or relatively. Choices persist in
// "D&D OPTIONS ADD"; the drop goes ahead only after "OK".

#include <QDialog>

class ArchiveHost;
class QCheckBox;
class QRadioButton;

class TDDAddForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDDAddForm(ArchiveHost &host, QWidget *parent = nullptr);

    // The main window's DdCancelled: false only after "OK". "Annulla" and Esc cancel the drop.
    bool DdCancelled() const { return m_cancelled; }

    // Shows the window modally (above all others when "OntopCB" is on) and returns
    // DdCancelled.
    static bool AskDropOptions(ArchiveHost &host);

    void done(int result) override;

private:
    ArchiveHost &m_host;
    bool m_cancelled = true;
    QCheckBox *m_hidden, *m_recurse, *m_folderNames;
    QRadioButton *m_fullPaths, *m_relativePaths;
};
