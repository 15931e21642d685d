/*
 * Paints both columns of the sensor grid itself: it fills the cell, picks the face, colour and
 * text, and draws the text centred. Values come from the TTIT the model gives for the row, and
 * colours from the cable grid's rules applied to the settings record.
 */
#include "ui/grids/SensorGridDelegate.h"

#include "model/Parameters.h"
#include "model/tree/ModelLock.h"
#include "model/tree/TTIT.h"
#include "model/tree/Temperature.h"
#include "ui/Colors.h"
#include "ui/grids/SensorGridStyle.h"
#include "ui/models/SensorGridModel.h"

#include <QPainter>

SensorGridDelegate::SensorGridDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_font(SensorGridStyle::GridFont()) {}

void SensorGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // A gate that answers false leaves the cell unpainted, and so does a model other than
    // SensorGridModel.
    if (m_gate && !m_gate())
        return;
    const auto* model = qobject_cast<const SensorGridModel*>(index.model());
    if (!model)
        return;
    // Column 0 is never enabled (it cannot become current), yet it is drawn as an active cell.
    QColor background = option.palette.color(QPalette::Active, QPalette::Base);
    QColor foreground = option.palette.color(QPalette::Active, QPalette::Text);
    QFont font = m_font;
    QString text;
    if (index.column() == 0) {
        text = index.data(Qt::DisplayRole).toString();
    } else {
        const TTIT* tit = model->SensorAt(index.row());
        // The guard lives until the end of this block, covering every read of the sensor below.
        ModelReadGuard guard;
        if (!tit || tit->R0() == 0.0) {
            background = SensorGridStyle::kNotPolledBack;
            font.setBold(false);
            text = QStringLiteral("Нет");
        } else {
            const double value = tit->Value();
            background = ToQColor(
                SensorBandColour(BandColoursOf(Params), tit->IsValid(), value, tit->SpeedAlarm()));
            text = QString::fromStdString(TemperatureText(Params.Decimals, value));
            // Selection changes only the text colour; the band colour stays as the background.
            if (option.state.testFlag(QStyle::State_Selected))
                foreground = SensorGridStyle::kSelectedText;
        }
    }
    painter->save();
    painter->fillRect(option.rect, background);
    painter->setFont(font);
    painter->setPen(foreground);
    painter->drawText(option.rect, Qt::AlignCenter, text);
    painter->restore();
}
