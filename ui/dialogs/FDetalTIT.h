#pragma once

#include "ui/FormPlacement.h"

#include <QDialog>

#include <array>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

// The calibration of one sensor: temperature = (script result - R0) × K + DT.
struct SensorCorrection {
    double DT = 0.0; // °C
    double K = 1.0;
    double R0 = 0.0;
    friend bool operator==(const SensorCorrection&, const SensorCorrection&) = default;
};

// "Корректировка температур": the correction of each sensor of one cable, "Датчик №1" at the
// bottom. Only the rows of the sensors the cable has are shown; the rows above collapse, and the
// check box and the button follow the top shown row. The fields show DT and R0 with 2 decimals
// and K with 4, but a field the operator leaves alone gives back the exact stored value, so OK
// never rewrites a calibration nobody touched. Placement in the configuration file.
class TfmDetalTIT : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRows = 6;

    explicit TfmDetalTIT(QWidget* parent = nullptr);

    // One entry per sensor of the cable, sensor 1 first; at most six are shown.
    void CopyIn(const std::vector<SensorCorrection>& sensors);
    std::vector<SensorCorrection> CopyOut() const;
    bool AllDevices() const;

    std::array<QLabel*, kRows> lbSensor{};
    std::array<QDoubleSpinBox*, kRows> edDT{};  // edDT1..edDT6
    std::array<QDoubleSpinBox*, kRows> edMul{}; // edMul1..edMul6
    std::array<QDoubleSpinBox*, kRows> edOff{}; // edOff1..edOff6
    QCheckBox* chAllDev = nullptr;
    QPushButton* JvBitBtn1 = nullptr; // "Сохранить"

public slots:
    void done(int result) override;

private:
    // A field's value, or the exact value it was given while it still shows that value rounded.
    struct Kept {
        double exact = 0.0;
        double shown = 0.0;
    };
    static double Value(const QDoubleSpinBox& field, const Kept& kept);
    static Kept Put(QDoubleSpinBox& field, double value);

    std::size_t m_count = 0;
    std::array<Kept, kRows> m_dt{};
    std::array<Kept, kRows> m_k{};
    std::array<Kept, kRows> m_r0{};
    DialogPlacement m_placement;
};
