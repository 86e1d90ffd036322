#include "app/windows/ArchiveHost.h"

#include "app/settings/RecentFiles.h"
#include "engine/CakDir2.h"
#include "engine/Utilities.h"
#include "platform/Prompts.h"

QString EntryCountPanelText(const ArchiveHost &host, int count)
{
    return QStringLiteral("  %1 %2 %3")
        .arg(host.langText(1040))
        .arg(count)
        .arg(host.langText(count == 1 ? 1110 : 1111));
}

QString SizePanelText(const ArchiveHost &host, qint64 size)
{
    // The directory's totals are -1 while it holds no entry.
    return QStringLiteral("  %1 %2").arg(host.langText(1041), FormatSizeKb(qMax<qint64>(0, size)));
}

void ShowArchiveTotals(ArchiveHost &host)
{
    // Summed over the entries listed now: the directory's own totals read its cache, which
    // still holds the previous archive while a new one has no file yet.
    const TCakDir2 &directory = host.directory();
    qint64 total = 0;
    for (const ContentType &entry : directory.Items)
        total += qint64(entry.Size);
    host.setStatusPanel(1, EntryCountPanelText(host, directory.Count()));
    host.setStatusPanel(2, SizePanelText(host, total));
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
