#include "app/windows/ArchiveHost.h"

#include "engine/Utilities.h"

QString EntryCountPanelText(const QString &label, int count)
{
    return QStringLiteral("  %1 %2 file").arg(label).arg(count);
}

QString SizePanelText(const QString &label, qint64 size)
{
    return QStringLiteral("  %1 %2").arg(label, FormatSizeKb(size));
}
