/*
 * Builds the temperature correction dialog: six rows of DT, K and R0 fields, sensor 6 at the top,
 * followed by the "all devices" check box and the save button. CopyIn shows only as many rows as
 * there are sensors, up to six, and records each value with Put. CopyOut uses Value to give back
 * the exact stored value for any field still showing its rounded form. The placement is saved on
 * done.
 */
#include "ui/dialogs/FDetalTIT.h"

#include "model/config/ConfigPaths.h"
#include "ui/Fonts.h"
#include "ui/dialogs/DecimalSpinBox.h"
#include "ui/dialogs/OkCancelButtons.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr char kSection[] = "TfmDetalTIT";
constexpr char16_t kFontFamily[] = u"Tahoma";
constexpr int kFontPoints = 12;
// The fields have no bounds of their own; this is far beyond any calibration.
constexpr double kFieldLimit = 1e9;
constexpr int kGapBelowRows = 15;

QDoubleSpinBox* Field(QWidget* parent, const QString& name, int decimals) {
    auto* field = new DecimalSpinBox(parent);
    field->setObjectName(name);
    field->setRange(-kFieldLimit, kFieldLimit);
    field->setDecimals(decimals);
    return field;
}

} // namespace

// The fixed-size hint, together with the SetFixedSize layout, keeps the operator from resizing the
// dialog.
TfmDetalTIT::TfmDetalTIT(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_placement(ConfigFileName(), kSection) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Корректировка температур"));
    QFont font = UiFontPt(kFontFamily, kFontPoints);
    font.setBold(true);
    setFont(font);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Т коэф."), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Коэффициент"), this), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("R нуля"), this), 0, 4);
    QWidget* previous = nullptr;
    // Sensor 6 on top; the tab order runs along each row from the top row down.
    for (int i = kRows - 1; i >= 0; --i) {
        // Row 0 holds the headers, so sensor i + 1 goes in row kRows - i: i = 5 lands in row 1 and
        // i = 0 in row 6.
        const int row = kRows - i;
        const QString n = QString::number(i + 1);
        lbSensor[i] = new QLabel(QStringLiteral("Датчик №") + n, this);
        edDT[i] = Field(this, "edDT" + n, 2);
        edMul[i] = Field(this, "edMul" + n, 4);
        edOff[i] = Field(this, "edOff" + n, 2);
        auto* unit = new QLabel(QStringLiteral("°С"), this);
        unit->setObjectName("lbUnit" + n);
        grid->addWidget(lbSensor[i], row, 0);
        grid->addWidget(edDT[i], row, 1);
        grid->addWidget(unit, row, 2);
        grid->addWidget(edMul[i], row, 3);
        grid->addWidget(edOff[i], row, 4);
        for (QWidget* field : {static_cast<QWidget*>(edDT[i]), static_cast<QWidget*>(edMul[i]),
                               static_cast<QWidget*>(edOff[i])}) {
            if (previous)
                setTabOrder(previous, field);
            previous = field;
        }
    }

    chAllDev = new QCheckBox(QStringLiteral("Применить ко всем выбранным ТУРам"), this);
    chAllDev->setObjectName("chAllDev");
    JvBitBtn1 = SaveButton(*this);
    setTabOrder(previous, chAllDev);
    setTabOrder(chAllDev, JvBitBtn1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(kGapBelowRows);
    layout->addWidget(chAllDev);
    layout->addSpacing(kGapBelowRows);
    layout->addWidget(JvBitBtn1);
    // The dialog follows the layout's size, so hiding rows in CopyIn makes the dialog shorter.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    adjustSize();
    m_placement.Restore(*this, false);
}

// Returns the exact value together with what the field holds after rounding. For example, K =
// 1.23456 with 4 decimals is held as 1.2346.
TfmDetalTIT::Kept TfmDetalTIT::Put(QDoubleSpinBox& field, double value) {
    field.setValue(value);
    return {value, field.value()};
}

double TfmDetalTIT::Value(const QDoubleSpinBox& field, const Kept& kept) {
    // While the field still holds its rounded value, the exact value is returned. With K = 1.23456
    // left alone, the result is 1.23456; after the operator types 1.2, the result is 1.2.
    return field.value() == kept.shown ? kept.exact : field.value();
}

void TfmDetalTIT::CopyIn(const std::vector<SensorCorrection>& sensors) {
    // More than six sensors are cut to six; for example, eight sensors show six rows, and CopyOut
    // returns six entries.
    m_count = std::min<std::size_t>(sensors.size(), kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        const bool shown = i < m_count;
        // Hidden rows take no room: the rows of the missing upper sensors collapse, and the check
        // box and the button move up under the top shown row.
        for (QWidget* w : {static_cast<QWidget*>(lbSensor[i]), static_cast<QWidget*>(edDT[i]),
                           static_cast<QWidget*>(edMul[i]), static_cast<QWidget*>(edOff[i]),
                           findChild<QWidget*>("lbUnit" + QString::number(i + 1))})
            w->setVisible(shown);
        if (!shown)
            continue;
        m_dt[i] = Put(*edDT[i], sensors[i].DT);
        m_k[i] = Put(*edMul[i], sensors[i].K);
        m_r0[i] = Put(*edOff[i], sensors[i].R0);
    }
    adjustSize();
}

std::vector<SensorCorrection> TfmDetalTIT::CopyOut() const {
    std::vector<SensorCorrection> sensors(m_count);
    for (std::size_t i = 0; i < m_count; ++i) {
        sensors[i].DT = Value(*edDT[i], m_dt[i]);
        sensors[i].K = Value(*edMul[i], m_k[i]);
        sensors[i].R0 = Value(*edOff[i], m_r0[i]);
    }
    return sensors;
}

bool TfmDetalTIT::AllDevices() const {
    return chAllDev->isChecked();
}

void TfmDetalTIT::done(int result) {
    m_placement.Save(*this);
    QDialog::done(result);
}
