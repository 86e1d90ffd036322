#pragma once
// TCmdOpt: builds the command line of a common-archiver module one item at a time.

#include <QString>
#include <QStringList>
#include <functional>

class TCmdOpt
{
public:
    bool QuoteSeparately = false;
    std::function<QString(const QString &)> NameFilter; // rewrites one file name when set
    QString Text;                                       // starts empty; items begin with a blank

    void Add(const QString &s);
    void AddStr(const QString &name, const QString &value);
    void AddInt(const QString &name, int value);
    void AddSwitch(const QString &name, bool condition);
    void AddDir(const QString &name, const QString &folder);
    void AddFile(const QString &name, const QString &file);
    int AddFiles(const QString &name, const QStringList &files);
    // Writes the names, quoted and CR LF terminated, to responseFileName and adds "@file";
    // throws EInOutError when the file cannot be written.
    int AddResponseFile(const QStringList &files, const QString &responseFileName);
};
