#pragma once

#include "ui/FormPlacement.h"

#include <QDialog>

struct Parameters;
class ColorButton;
class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;

// "Параметры уставок": the highest allowed temperature, three set points, the rate-of-change set
// point and the colours that show them. A set point of 0 is not used; negative values are taken
// as typed. The rate check box does not enable or disable its row. Only "Сохранить" ends it with
// OK. Placement in the configuration file.
class TfmSetMaxT : public QDialog {
    Q_OBJECT
public:
    explicit TfmSetMaxT(QWidget* parent = nullptr);

    void CopyIn(const Parameters& params);
    void CopyOut(Parameters& params) const;

    QSpinBox* edMaxT = nullptr;
    QSpinBox* edCheckT1 = nullptr;
    QSpinBox* edCheckT2 = nullptr;
    QSpinBox* edCheckT3 = nullptr;
    QDoubleSpinBox* edCheckSpeed = nullptr; // 0.5..5.0 °C
    QCheckBox* chUseSpeed = nullptr;
    ColorButton* cpMaxT = nullptr;
    ColorButton* cpCheckT1 = nullptr;
    ColorButton* cpCheckT2 = nullptr;
    ColorButton* cpCheckT3 = nullptr;
    ColorButton* cpColorX = nullptr;
    ColorButton* cpColorKz = nullptr;
    ColorButton* cpColorSpeed = nullptr;
    QPushButton* JvBitBtn1 = nullptr; // "Сохранить"

public slots:
    void done(int result) override;

private:
    DialogPlacement m_placement;
};
