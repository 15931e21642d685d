#include "ui/FMain.h"

#include <QLabel>

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Kelvo"));
    auto* label = new QLabel(QStringLiteral("Программа ещё не завершена."), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    resize(640, 400);
}
