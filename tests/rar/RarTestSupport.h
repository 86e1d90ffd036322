#pragma once
// Helpers of the RAR tests: the fixtures, bsdtar's listing and CRC-32.

#include "engine/CakDir2.h"
#include "platform/Folders.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace RarTest {

// The RAR fixtures folder with a trailing "/", or empty when it is absent.
QString rarFixtures();
// name -> size as "bsdtar -tvf" lists a single-volume archive; empty when bsdtar fails.
QMap<QString, qint64> bsdtarListing(const QString &archive);
// Extracts archive with bsdtar into folder; false when bsdtar reports an error.
bool bsdtarExtract(const QString &archive, const QString &folder);
// Whether the unar program is installed (the module's decoder for solid RAR 4 and RAR 2.0 data).
bool unarInstalled();
// Extracts archive with unar into folder (no containing folder); false when unar fails.
bool unarExtract(const QString &archive, const QString &folder);
// Process ids of this test program's children (running or not yet reaped).
QStringList childProcesses();
quint32 crc32Of(const QByteArray &data);
// Relative name -> content of every file below folder.
QMap<QString, QByteArray> filesBelow(const QString &folder);

// One OnCMessage call.
struct Message
{
    int cErrCode;
    int errCode;
    MessageType type;
    QString text;
};

// A directory that finds the built RAR module and records every message it raises.
class RarDirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        Folders::setProgramFolderOverride(QStringLiteral(KESTRA_MODULE_FOLDER));
        dir = std::make_unique<TCakDir2>();
        dir->OnCMessage = [this](void *, int cErr, int err, MessageType type, const QString &text) {
            messages.push_back({cErr, err, type, text});
        };
        m_fixtures = rarFixtures();
    }
    void TearDown() override { Folders::setProgramFolderOverride(QString()); }

    QString fixture(const QString &name) const { return m_fixtures + name; }
    QString temp(const QString &name) const { return m_temp.path() + "/" + name; }

    QTemporaryDir m_temp;
    QString m_fixtures;
    std::unique_ptr<TCakDir2> dir;
    std::vector<Message> messages;
};

} // namespace RarTest
