#pragma once

#include "model/Parameters.h"
#include "ui/FormPlacement.h"
#include "ui/dialogs/SettingsRules.h"
#include "ui/dialogs/WholeSpinBox.h"

#include <QDialog>

#include <array>

class ColorButton;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QTabBar;

// "Параметры графиков": the style of the six chart lines and the temperature axis, edited in
// working copies that reach the settings only through the command on OK. The dialog opens on
// "Датчик №1"; leaving a tab and closing the dialog store the controls into the tab's entry.
// Placement in both the configuration file and the folder-less per-user file.
class TfmGraphParam : public QDialog {
    Q_OBJECT
public:
    explicit TfmGraphParam(QWidget* parent = nullptr);

    // Copies the axis and the lines in and brings the axis controls into line.
    void CopyIn(double axisMin, double axisMax, const std::array<SeriesParam, 6>& lines);
    // The axis the fields show, a minimum typed above the maximum taking the maximum's value: the
    // chart would refuse the whole setting otherwise.
    double AxisMin() const;
    double AxisMax() const;
    const std::array<SeriesParam, 6>& Series() const { return m_series.Series(); }

    void UpdateAxisControls();

    QCheckBox* AxisAutoCheck = nullptr;
    QDoubleSpinBox* AxisMinEdit = nullptr;
    QDoubleSpinBox* AxisMaxEdit = nullptr;
    QTabBar* tcSeries = nullptr;
    WholeSpinBox* edLine = nullptr; // 0..20
    ColorButton* cpSeries = nullptr;
    QCheckBox* chPoint = nullptr;
    QGroupBox* rgPoint = nullptr;
    QButtonGroup* rgPointButtons = nullptr; // id = PointStyle
    QPushButton* JvBitBtn1 = nullptr;       // "Сохранить"

    static constexpr double kAxisLimit = 1e9;
    static constexpr int kMaxLineWidth = 20;

public slots:
    void done(int result) override;

private:
    void AxisAutoCheckClick(bool checked);
    void tcSeriesChange(int tab);
    void LoadShown();
    SeriesParam Controls() const;
    void SetPointStyle(int style);

    SeriesTabs m_series{std::array<SeriesParam, 6>{}};
    DialogPlacement m_placement;
    DialogPlacement m_placement2;
};
