#pragma once
// Shared set-up of the module tests: the program folder points at the built modules, one
// archive directory with its messages collected, tools run with argument vectors.

#include "engine/CakDir2.h"
#include "engine/Utilities.h"
#include "platform/Folders.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace CommonArchiverTest {

inline std::string s(const QString &text)
{
    return text.toStdString();
}

// Runs a tool in folder; answers its exit status (-1 when it did not run).
inline int run(const QString &folder, const QString &tool, const QStringList &arguments,
               QByteArray *output = nullptr)
{
    return TestSupport::runTool(folder, tool, arguments, output, 120000);
}

using TestSupport::haveTool;

// Relative file name -> bytes of every file below folder.
inline QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), TestSupport::readFile(path));
    }
    return files;
}

// bsdtar -tv: stored name -> size, folders left out.
inline QMap<QString, quint64> bsdtarListing(const QString &archive)
{
    QByteArray out;
    EXPECT_EQ(run(QDir::tempPath(), "bsdtar", {"-tvf", archive}, &out), 0);
    QMap<QString, quint64> entries;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty() || line.startsWith('d'))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 9)
            continue;
        QString name = QString::fromUtf8(fields.mid(8).join(' '));
        const int arrow = name.indexOf(" -> ");
        if (arrow >= 0)
            name = name.left(arrow);
        const int link = name.indexOf(" link to ");
        if (link >= 0)
            name = name.left(link);
        entries.insert(name, fields[4].toULongLong());
    }
    return entries;
}

class ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Folders::setProgramFolderOverride(QStringLiteral(KESTRA_MODULE_FOLDER));
        root = m_temp.path() + QLatin1Char('/');
        dir = std::make_unique<TCakDir2>();
        dir->OnCMessage = [this](void *, int cErr, int err, MessageType, const QString &text) {
            messages.append(text);
            errCodes.append(err);
            (void)cErr;
        };
        dir->OnCProgress = [this](void *, const QString &name, qint64, qint64) {
            progress.append(name);
        };
    }
    void TearDown() override
    {
        Folders::setProgramFolderOverride(QString());
        // Some fixtures hold names that are not UTF-8, which Qt cannot remove by name: remove
        // the tree byte-wise.
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(root).toStdString(), ignored);
    }

    // Writes a small tree of source files below root + "src/".
    QMap<QString, QByteArray> makeSources()
    {
        QMap<QString, QByteArray> files;
        files["a.txt"] = "alpha\n";
        files["dir/b.bin"] = QByteArray(70000, '\x5a') + "tail";
        files["dir/sub/c.txt"] = QByteArray("gamma ").repeated(1000);
        files["empty.dat"] = QByteArray();
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            TestSupport::writeFile(root + "src/" + it.key(), it.value());
        return files;
    }

    // Lists archive through the directory: stored name (Path + FileName) -> Size.
    QMap<QString, quint64> listThroughDirectory(const QString &archive)
    {
        dir->OpenArchive(archive);
        QMap<QString, quint64> entries;
        // Files only: folder rows (no name) are checked where a test is about them.
        for (const ContentType &entry : dir->Items)
            if (!entry.FileName.isEmpty())
                entries.insert(entry.Path + entry.FileName, entry.Size);
        return entries;
    }

    void extractAll(const QString &archive, const QString &target, bool folders = true)
    {
        dir->OpenArchive(archive);
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.UseFolderNames = folders;
        dir->ExtractOptions.ExtractAll = true;
        dir->Extract();
    }

    QString root;
    std::unique_ptr<TCakDir2> dir;
    QStringList messages;
    QList<int> errCodes;
    QStringList progress;

private:
    QTemporaryDir m_temp;
};

} // namespace CommonArchiverTest
