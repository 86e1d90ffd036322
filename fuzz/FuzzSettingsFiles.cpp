// Reads whatever bytes it is given as a language file (".lng", an INI file of numbered texts)
// or a skin (".ksk", one fixed-size record): the files kestra takes from plug-in packages and
// from whoever made them. The first byte chooses which; a skin shorter than its record is padded
// with zeros so that every byte of it can be mutated. Nothing may crash or hang.

#include "app/settings/LanguageFile.h"
#include "app/settings/Skin.h"
#include "engine/KestraError.h"

#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QString inputFile()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_settings_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        return QString::fromLatin1(name) + QStringLiteral(".lng");
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        QByteArray record = bytes.left(SkinRecord::Size);
        record.append(QByteArray(SkinRecord::Size - record.size(), '\0'));
        try {
            const SkinRecord skin = SkinRecord::fromBytes(record);
            if (SkinToolbarPicture(skin).size() !=
                QSize(SkinRecord::ToolbarWidth, SkinRecord::ToolbarHeight))
                std::abort();
            SkinBackgroundPicture(skin);
            if (skin.toBytes().size() != SkinRecord::Size)
                std::abort();
        } catch (const KestraError &) {
        }
        return 0;
    }
    const QString path = inputFile();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    for (int number : {1, 1044, 2008, 9999})
        GetLangText(path, number);
    ReadMainWindowCaptions(path);
    ReadLanguageInfo(path);
    DecodeLangValue(QString::fromUtf8(bytes));
    return 0;
}
