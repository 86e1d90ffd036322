#pragma once
// Shared fixture of the container adapter tests: a temporary folder, a directory that lists a
// container built there, and the messages it raised.

#include "engine/CakDir2.h"
#include "engine/Utilities.h"
#include "tests/support/GameContainers.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

struct CapturedMessage
{
    int cErrCode;
    int errCode;
    MessageType type;
    QString text;
};

class ContainerFixture
{
protected:
    ContainerFixture()
    {
        dir = std::make_unique<TCakDir2>();
        dir->OnCMessage = [this](void *, int cErr, int err, MessageType type, const QString &text) {
            messages.push_back({cErr, err, type, text});
        };
    }

    // Builds the container as <temp>/<baseName><extension> and opens it in the directory.
    QString openBuilt(GameContainers::Layout layout,
                      const std::vector<GameContainers::Entry> &entries,
                      const GameContainers::Options &options = {},
                      const QString &baseName = QStringLiteral("archive"))
    {
        const QString path = temp.filePath(baseName + GameContainers::extensionOf(layout));
        EXPECT_TRUE(GameContainers::write(path, layout, entries, options));
        dir->OpenArchive(path);
        return path;
    }

    // A fresh target folder below the temporary folder, given without a trailing "/".
    QString targetFolder(const QString &name = QStringLiteral("out"))
    {
        const QString path = temp.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Index of the entry listed under folder + name, or -1.
    int indexOf(const QString &path, const QString &fileName) const
    {
        for (int i = 0; i < dir->Count(); ++i)
            if (dir->Items[i].Path == path && dir->Items[i].FileName == fileName)
                return i;
        return -1;
    }

    void extractAll(const QString &target, bool useFolderNames)
    {
        dir->SelectAll();
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.UseFolderNames = useFolderNames;
        dir->Extract();
    }

    // Every file below folder, as paths relative to it.
    static QStringList filesBelow(const QString &folder)
    {
        QStringList found;
        QDir root(folder);
        const QFileInfoList infos =
            root.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo &info : infos) {
            if (info.isDir()) {
                for (const QString &inner : filesBelow(info.filePath()))
                    found << info.fileName() + QLatin1Char('/') + inner;
            } else {
                found << info.fileName();
            }
        }
        found.sort();
        return found;
    }

    static TDateTime fixedArchiveTime()
    {
        return DateTimeFromQt(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    }

    static constexpr double oneSecond = 1.0 / 86400.0;

    QTemporaryDir temp;
    std::unique_ptr<TCakDir2> dir;
    std::vector<CapturedMessage> messages;
};
