// The main window's way into the tool windows: the viewers the archive window asks for, the
// utilities menu (repair, split, join) and the repair offered for an archive that lists nothing.

#include "app/shell/MainForm.h"

#include "app/utilities/ReadSpanForm.h"
#include "app/utilities/RepairForm.h"
#include "app/utilities/ViewImageForm.h"
#include "app/utilities/ViewTextForm.h"
#include "app/utilities/WriteSpanForm.h"

#include "engine/KindExtensions.h"

#include <QFileInfo>
#include <QMdiSubWindow>

void TMainForm::showViewer(ViewerKind kind, const QString &file)
{
    if (kind == ViewerKind::Image)
        TViewImageForm::ShowFile(*this, file);
    else
        TViewTextForm::ShowFile(*this, file);
}

void TMainForm::ShowRepairForm()
{
    TRepairForm::ShowForm(*this, QString(),
                          [this](const QString &path) { OpenArchiveWindow(path); });
}

void TMainForm::ShowWriteSpanForm()
{
    TWriteSpanForm::ShowForm(*this);
}

void TMainForm::ShowReadSpanForm()
{
    TReadSpanForm::ShowForm(*this);
}

// Only ZIP archives are offered the repair: it rebuilds ZIP local headers and would turn any
// other kind into an empty ZIP file under that kind's name. Other kinds stay open, empty.
void TMainForm::offerRepair(const QString &path, TArchForm *)
{
    // Decided by the name: an archive that failed to list has no kind in the directory.
    const QStringList zipExtensions =
        KindExtensions::registry(_Zip).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!zipExtensions.contains(TCakDir2::extensionOf(path).toUpper()) || !QFileInfo(path).isFile())
        return;
    if (QMdiSubWindow *sub = subWindowOf(path))
        sub->close();
    TRepairForm::ShowForm(*this, path,
                          [this](const QString &rebuilt) { OpenArchiveWindow(rebuilt); });
}
