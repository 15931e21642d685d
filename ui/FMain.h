#pragma once

#include <QMainWindow>

// The main window. For now it only says that the program is not complete yet.
class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
};
