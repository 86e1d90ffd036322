#pragma once
// The open and save file dialogs of the main window's commands. The main window asks the
// current chooser; kestra uses Qt's dialogs, tests install a scripted one.

#include "app/windows/WindowHelpers.h" // QtFileFilters

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

class FileChooser
{
public:
    struct SaveAnswer
    {
        QString fileName;
        int filterIndex = 1; // 1-based position of the chosen filter
    };

    virtual ~FileChooser() = default;
    // Picks one or more existing files; empty when cancelled.
    virtual QStringList openFiles(QWidget *owner, const QString &folder,
                                  const QStringList &filters) = 0;
    // Picks a file name to write; nullopt when cancelled.
    virtual std::optional<SaveAnswer> saveFile(QWidget *owner, const QString &folder,
                                               const QStringList &filters) = 0;

    // The chooser in use (never null); set() does not take ownership, null restores Qt's.
    static FileChooser &current();
    static void set(FileChooser *chooser);
};

// Qt's file dialogs.
class DialogFileChooser : public FileChooser
{
public:
    QStringList openFiles(QWidget *owner, const QString &folder,
                          const QStringList &filters) override;
    std::optional<SaveAnswer> saveFile(QWidget *owner, const QString &folder,
                                       const QStringList &filters) override;
};
