#pragma once
// The kestra main window until the archive manager window is written: a short note, and the
// entries of the archive named on the command line, listed through the archive directory.

#include <QMainWindow>

class PlaceholderWindow : public QMainWindow
{
public:
    explicit PlaceholderWindow(const QString &archive, QWidget *parent = nullptr);
};
