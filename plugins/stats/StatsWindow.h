#pragma once
// The statistics plug-in's window: one archive's entry count, folders, sizes and ratio.

#include "ArchiveStatistics.h"

#include <QDialog>

class QFormLayout;

class StatsWindow : public QDialog
{
public:
    StatsWindow(const QString &archiveName, const ArchiveStatistics &statistics,
                QWidget *parent = nullptr);

private:
    void addRow(const QString &caption, const QString &value, const char *objectName);

    QFormLayout *m_form;
};
