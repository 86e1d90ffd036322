#include "app/windows/ArchiveHost.h"

#include "app/settings/RecentFiles.h"
#include "engine/Utilities.h"
#include "platform/Prompts.h"

QString EntryCountPanelText(const QString &label, int count)
{
    return QStringLiteral("  %1 %2 file").arg(label).arg(count);
}

QString SizePanelText(const QString &label, qint64 size)
{
    return QStringLiteral("  %1 %2").arg(label, FormatSizeKb(size));
}

void ArchiveHost::showViewer(ViewerKind, const QString &)
{
    Prompts::current().messageBox(Prompts::mainCaption(),
                                  QStringLiteral("The viewer is not available."),
                                  Prompts::Icon::Information, {Prompts::Button::Ok});
}

QStringList ArchiveHost::viewerMasks() const
{
    return LoadViewerMasks(settingsFolder() + QStringLiteral("supported.view"));
}
