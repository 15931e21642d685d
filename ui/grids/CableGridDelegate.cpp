/*
 * Draws the cable cells and makes their silo-number editor. SetGridFont prepares the two 6-point
 * faces and the text height, and empties the layout cache. paint takes each silo number from that
 * cache (LaidOut), centres it at the top, then divides the rest of the cell into equal bands, one
 * per configured sensor, filled in alarm colours. The editor stores nothing itself: it reports
 * each text change through EditTextChanged and loads the model's text once per editor.
 */
#include "ui/grids/CableGridDelegate.h"

#include "model/Parameters.h"
#include "model/tree/ModelLock.h"
#include "model/tree/TDev.h"
#include "model/tree/TTIT.h"
#include "ui/Colors.h"
#include "ui/grids/CableGridStyle.h"
#include "ui/models/CableGridModel.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>

namespace {

// A filled rectangle with its outline in the current pen, covering exactly the pixels
// [left, right) × [top, bottom).
void FillOutlined(QPainter& painter, int left, int top, int right, int bottom, TColor fill) {
    // An empty or inverted span draws nothing. With a 1-pixel pen, drawRect covers one pixel more
    // than its size, hence the -1: left 0 and right 10 give width 9, whose outline spans x 0..9.
    if (right <= left || bottom <= top)
        return;
    painter.setBrush(ToQColor(fill));
    painter.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

} // namespace

CableGridDelegate::CableGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    SetGridFont(CableGridStyle::GridFont());
}

void CableGridDelegate::SetGridFont(const QFont& font) {
    m_numberFont = font;
    m_numberFont.setPointSize(CableGridStyle::kSiloNoPoints);
    m_smallFont = CableGridStyle::SmallFont();
    m_smallFont.setBold(font.bold());
    m_smallFont.setPointSize(CableGridStyle::kSiloNoPoints);
    m_textHeight = QFontMetrics(m_numberFont).height();
    // Layouts prepared with the old faces would no longer match, so the cache is emptied.
    m_texts.clear();
}

const CableGridDelegate::SiloNoText& CableGridDelegate::LaidOut(const QString& text) const {
    auto found = m_texts.constFind(text);
    if (found != m_texts.constEnd())
        return *found;
    // Numbers typed one keystroke at a time would pile up without a bound.
    constexpr qsizetype kMaxTexts = 4096;
    // The whole cache is dropped at once, not oldest first; later paints lay the texts out again.
    if (m_texts.size() >= kMaxTexts)
        m_texts.clear();
    const QFont& font = SiloNoFont(text);
    const QFontMetrics metrics(font);
    SiloNoText laidOut;
    laidOut.Text.setText(text);
    laidOut.Text.setTextFormat(Qt::PlainText);
    laidOut.Text.setPerformanceHint(QStaticText::AggressiveCaching);
    // It is prepared with the same face that paint sets through SiloNoFont before drawStaticText,
    // so the cached layout matches the drawing.
    laidOut.Text.prepare(QTransform(), font);
    laidOut.Width = metrics.horizontalAdvance(text);
    laidOut.Height = metrics.height();
    // The returned reference is used by paint at once, before the cache can change again.
    return *m_texts.insert(text, std::move(laidOut));
}

const QFont& CableGridDelegate::SiloNoFont(const QString& text) const {
    return text.size() <= 4 ? m_numberFont : m_smallFont;
}

void CableGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // Until drawing is enabled, the cell is left wholly unpainted, background included.
    if (!m_drawing)
        return;
    const auto* model = qobject_cast<const CableGridModel*>(index.model());
    const TDev* dev = model ? model->DevAt(index) : nullptr;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QColor background = selected ? CableGridStyle::kSelectedBack : QColor(Qt::white);
    const QColor foreground = selected ? QColor(Qt::white) : QColor(Qt::black);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(option.rect, background);
    // A cell with no cable gets only its background.
    if (!dev) {
        painter->restore();
        return;
    }
    const QRect r = option.rect.adjusted(1, 1, -1, -1);
    const int left = r.x();
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();

    const QString text = QString::fromStdString(SiloNoToStr(dev->SiloNo()));
    const SiloNoText& laidOut = LaidOut(text);
    // For example, an inner width of 40 and a text width of 11 give x = left + 20 - 5 = left + 15.
    const int x = left + r.width() / 2 - laidOut.Width / 2;
    painter->setFont(SiloNoFont(text));
    painter->fillRect(QRect(x, r.y(), laidOut.Width, laidOut.Height), background);
    painter->setPen(foreground);
    painter->drawStaticText(x, r.y(), laidOut.Text);

    const int top = r.y() + m_textHeight;
    // Bands are whole-pixel shares, so any remainder stays at the bottom: 50 pixels and 3 sensors
    // give bands of 16, ending 2 pixels short. With no sensors configured the band is 0 and
    // nothing fills.
    const int band = m_sensors > 0 ? (bottom - top) / m_sensors : 0;
    painter->setPen(QPen(m_lineColour, 1));
    {
        ModelReadGuard guard;
        const int count = dev->TITCount();
        for (int i = 0; i < count; ++i) {
            const TTIT* tit = dev->GetTIT(i);
            // Sensor 0 goes to the lowest band: with 3 sensors, i = 0 gives k = 2, the band
            // furthest below the text.
            const int k = count - 1 - i;
            const TColor colour =
                SensorBandColour(m_colours, tit->IsValid(), tit->Value(), tit->SpeedAlarm());
            FillOutlined(*painter, left, top + band * k, right, top + band * (k + 1), colour);
        }
    }
    // The 5-pixel mark strip is drawn over the bands' left edge, so it must follow them.
    if (dev->Selected())
        FillOutlined(*painter, left, top, left + 5, bottom, kMarkStrip);
    painter->restore();
}

QWidget* CableGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // The editor is remembered for OpenEditor; the QPointer becomes null once the editor is
    // destroyed.
    m_editor = editor;
    // A persistent index follows its cell if rows move while the editor is open.
    const QPersistentModelIndex edited(index);
    connect(editor, &QLineEdit::textChanged, this,
            [this, edited](const QString& text) { emit EditTextChanged(edited, text); });
    emit EditorCreated(editor);
    return editor;
}

void CableGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // Each keystroke is stored at once and refreshes the cell; loading the text again then would
    // move the cursor, so the text is loaded only when the editor opens.
    auto* line = static_cast<QLineEdit*>(editor);
    // The mark is a property of the editor itself, so every new editor loads its text exactly
    // once.
    if (line->property("kelvoLoaded").toBool())
        return;
    // Signals are blocked so that loading the text emits no textChanged and is not stored back as
    // typing.
    const QSignalBlocker blocker(line);
    line->setText(index.data(Qt::EditRole).toString());
    line->setProperty("kelvoLoaded", true);
}

void CableGridDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {
    // Already stored on every change of the text.
}
