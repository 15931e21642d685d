#pragma once

#include "ui/grids/CableGridRules.h"

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>

#include <functional>

// Paints the sensor grid (grTIT) over SensorGridModel, every text centred on its cell's
// background:
//   column 0   the sensor's number, bold, on the window colour;
//   column 1   "Нет" in the regular face on silver for a row without a sensor or one whose R0 is
//              0 (never polled); otherwise the sensor's value text on its band colour (the cable
//              grid's rules), blue while the cell is the selected one.
// The set points, colours and decimals are read from the settings record at each paint, so a
// changed setting shows at the next repaint. The sensors are read under the model lock's shared
// guard.
class SensorGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SensorGridDelegate(QObject* parent = nullptr);

    // Nothing is drawn while `gate` answers false (until the window has been shown for the
    // first time); without a gate everything is drawn.
    void SetDrawGate(std::function<bool()> gate) { m_gate = std::move(gate); }
    void SetGridFont(const QFont& font) { m_font = font; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QFont m_font;
    std::function<bool()> m_gate;
};
