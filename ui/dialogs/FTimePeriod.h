#pragma once

#include "ui/FormPlacement.h"

#include <QDialog>

class QPushButton;
class QSpinBox;

// The averaging period in minutes, without a caption. The field stops at 1,439: a day or more
// cannot be averaged. Placement in the configuration file.
class TfmTimePeriod : public QDialog {
    Q_OBJECT
public:
    explicit TfmTimePeriod(QWidget* parent = nullptr);

    static constexpr int kMaxPeriodMinutes = 1439;

    QSpinBox* edAvarage = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

public slots:
    void done(int result) override;

private:
    DialogPlacement m_placement;
};
