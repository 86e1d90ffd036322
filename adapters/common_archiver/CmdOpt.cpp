/*
 * Builds a module's command line by appending items to Text, each preceded by one blank. Items
 * that carry a value are left out when the value is empty, or is -1 for numbers. File names pass
 * through NameFilter when it is set. A long name list can instead be written to a response file,
 * which is then named on the line with "@".
 */
#include "adapters/common_archiver/CmdOpt.h"

#include "engine/KestraError.h"

#include <QFile>

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

void TCmdOpt::Add(const QString &s)
{
    Text += QLatin1Char(' ') + s;
}

void TCmdOpt::AddStr(const QString &name, const QString &value)
{
    // An empty value adds nothing, not even the switch name.
    if (value.isEmpty())
        return;
    if (name.isEmpty()) {
        Add(quoted(value));
        return;
    }
    // A leading blank marks a switch that is written without the "-".
    const QString option =
        name.startsWith(QLatin1Char(' ')) ? name.mid(1) : QLatin1Char('-') + name;
    // Example: name "d" and value "out/" give ` -d "out/"` when QuoteSeparately is set, and `
    // "-dout/"` otherwise.
    if (QuoteSeparately)
        Add(option + QLatin1Char(' ') + quoted(value));
    else
        Add(quoted(option + value));
}

void TCmdOpt::AddInt(const QString &name, int value)
{
    // -1 means unset, but 0 is written: AddInt("sx", 0) adds " -sx0".
    if (value != -1)
        Add(QLatin1Char('-') + name + QString::number(value));
}

void TCmdOpt::AddSwitch(const QString &name, bool condition)
{
    if (condition)
        Add(QLatin1Char('-') + name);
}

void TCmdOpt::AddDir(const QString &name, const QString &folder)
{
    if (folder.isEmpty())
        return;
    // A trailing "/" is added when missing, so "tmp" and "tmp/" give the same item.
    AddStr(name, folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

void TCmdOpt::AddFile(const QString &name, const QString &file)
{
    AddStr(name, NameFilter ? NameFilter(file) : file);
}

int TCmdOpt::AddFiles(const QString &name, const QStringList &files)
{
    for (const QString &file : files)
        AddFile(name, file);
    // Answers the number of names given, which is what callers use to tell whether any names were
    // listed.
    return int(files.size());
}

int TCmdOpt::AddResponseFile(const QStringList &files, const QString &responseFileName)
{
    QFile out(responseFileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Cannot create ") + responseFileName);
    for (const QString &file : files) {
        const QString name = NameFilter ? NameFilter(file) : file;
        out.write(quoted(name).toUtf8() + "\r\n");
    }
    // The flush is checked so that a failed write throws here rather than leaving the module a
    // partial list.
    if (!out.flush())
        throw EInOutError(QStringLiteral("Cannot write ") + responseFileName);
    out.close();
    // The "@" goes inside the quotes, giving ` "@list.txt"`.
    AddStr(QString(), QLatin1Char('@') + responseFileName);
    return int(files.size());
}
