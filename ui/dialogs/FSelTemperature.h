#pragma once

#include "ui/FormPlacement.h"

#include <QDialog>

class QPushButton;
class QSpinBox;

// The range of a range report, whole degrees 0..100, both 0 when it opens. Raising the minimum
// raises the maximum's lower limit with it, and that limit never falls while the dialog is open,
// so the maximum returned is never below the minimum. Placement in the configuration file.
class TfmSelTemperature : public QDialog {
    Q_OBJECT
public:
    explicit TfmSelTemperature(QWidget* parent = nullptr);

    QSpinBox* edMin = nullptr;
    QSpinBox* edMax = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

public slots:
    void done(int result) override;

private:
    void edMinChange(int value);

    DialogPlacement m_placement;
};
