/*
 * Builds the chart-parameters dialog. A temperature-axis group holds an automatic box and two
 * limit fields. A tab bar sits over one shared page that edits the line of whichever sensor tab is
 * chosen. The six line entries live in m_series, a SeriesTabs working copy. Moving between tabs
 * writes the page's controls into the entry being left and loads the new one, and done writes the
 * shown tab once more. Axis rules come from NormalizedAxis and AxisForAutoBox, and the placement
 * is restored from and saved to two files under one section.
 */
#include "ui/dialogs/FGraphParam.h"

#include "model/config/ConfigPaths.h"
#include "ui/Fonts.h"
#include "ui/dialogs/ColorButton.h"
#include "ui/dialogs/DecimalSpinBox.h"
#include "ui/dialogs/OkCancelButtons.h"
#include "ui/dialogs/WholeSpinBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

constexpr char kSection[] = "TfmGraphParam";
constexpr char16_t kFontFamily[] = u"Tahoma";
constexpr int kFontPoints = 8;

// Captions of the point styles, one per radio button; the index is both the button id and the
// stored PointStyle.
const char* const kPointStyles[kPointStyleCount] = {
    "квадрат",  "круг", "треугольник", "перевёрнутый треугольник", "метка", "диагональная метка",
    "звёздочка"};

} // namespace

TfmGraphParam::TfmGraphParam(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_placement(ConfigFileName(), kSection), m_placement2(PlacementFileName(), kSection) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Параметры графиков"));
    setFont(UiFontPt(kFontFamily, kFontPoints));

    auto* axisFrame = new QGroupBox(QStringLiteral("Шкала температуры"), this);
    AxisAutoCheck = new QCheckBox(QStringLiteral("Автоматическая"), axisFrame);
    AxisAutoCheck->setObjectName("AxisAutoCheck");
    const auto axisField = [&](const char* name) {
        auto* field = new DecimalSpinBox(axisFrame);
        field->setObjectName(name);
        // Both limits accept values within plus or minus 1e9, with two decimal places.
        field->setRange(-kAxisLimit, kAxisLimit);
        field->setDecimals(2);
        return field;
    };
    AxisMinEdit = axisField("AxisMinEdit");
    AxisMaxEdit = axisField("AxisMaxEdit");
    auto* axisForm = new QFormLayout(axisFrame);
    axisForm->addRow(AxisAutoCheck);
    axisForm->addRow(QStringLiteral("Минимум"), AxisMinEdit);
    axisForm->addRow(QStringLiteral("Максимум"), AxisMaxEdit);
    connect(AxisAutoCheck, &QCheckBox::toggled, this, &TfmGraphParam::AxisAutoCheckClick);

    tcSeries = new QTabBar(this);
    tcSeries->setObjectName("tcSeries");
    tcSeries->setExpanding(false);
    // Six tabs, matching the six entries of the series array.
    for (int i = 0; i < 6; ++i)
        tcSeries->addTab(QStringLiteral("Датчик №%1").arg(i + 1));
    auto* page = new QWidget(this);
    edLine = new WholeSpinBox(page);
    edLine->setObjectName("edLine");
    edLine->setRange(0, kMaxLineWidth);
    cpSeries = new ColorButton(page);
    cpSeries->setObjectName("cpSeries");
    chPoint = new QCheckBox(QStringLiteral("Точки показывать"), page);
    chPoint->setObjectName("chPoint");
    rgPoint = new QGroupBox(QStringLiteral("Вид точки"), page);
    rgPoint->setObjectName("rgPoint");
    rgPointButtons = new QButtonGroup(rgPoint);
    auto* points = new QVBoxLayout(rgPoint);
    for (int i = 0; i < kPointStyleCount; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(kPointStyles[i]), rgPoint);
        // The id equals the style number, so checkedId and button(style) convert directly between
        // radio buttons and PointStyle.
        rgPointButtons->addButton(radio, i);
        points->addWidget(radio);
    }
    // A disabled group keeps its chosen entry, which is stored all the same.
    connect(chPoint, &QCheckBox::toggled, rgPoint, &QWidget::setEnabled);
    auto* pageForm = new QFormLayout(page);
    pageForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    pageForm->addRow(QStringLiteral("Толщина линии"), edLine);
    pageForm->addRow(QStringLiteral("Цвет линии"), cpSeries);
    pageForm->addRow(chPoint);
    pageForm->addRow(rgPoint);
    // Connected after the tabs are added, so the current-tab change caused by adding the first tab
    // runs no store.
    connect(tcSeries, &QTabBar::currentChanged, this, &TfmGraphParam::tcSeriesChange);

    JvBitBtn1 = SaveButton(*this);

    auto* series = new QVBoxLayout;
    series->addWidget(tcSeries);
    series->addWidget(page);
    auto* body = new QHBoxLayout;
    body->addWidget(axisFrame, 0, Qt::AlignTop);
    body->addLayout(series);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(JvBitBtn1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The fixed layout is sized before Restore. Both Restore calls pass false, and the one reading
    // the per-user file runs last.
    adjustSize();
    m_placement.Restore(*this, false);
    m_placement2.Restore(*this, false);
}

void TfmGraphParam::CopyIn(double axisMin, double axisMax,
                           const std::array<SeriesParam, 6>& lines) {
    AxisMinEdit->setValue(axisMin);
    AxisMaxEdit->setValue(axisMax);
    // Replaces all six entries, and the previously shown tab goes with them.
    m_series = SeriesTabs(lines);
    {
        // Blocked so that returning to the first tab does not run tcSeriesChange, which would
        // store the old controls into an entry of the new set.
        const QSignalBlocker blocker(tcSeries);
        tcSeries->setCurrentIndex(0);
    }
    m_series.Choose(0);
    LoadShown();
    // Runs last so the automatic box and the field enabling reflect the values just copied in.
    UpdateAxisControls();
}

double TfmGraphParam::AxisMin() const {
    // NormalizedAxis decides the minimum from both fields, so the result can differ from the
    // minimum field until UpdateAxisControls rewrites it.
    return NormalizedAxis(AxisMinEdit->value(), AxisMaxEdit->value()).Min;
}

double TfmGraphParam::AxisMax() const {
    // Returned as shown; only the minimum is adjusted.
    return AxisMaxEdit->value();
}

void TfmGraphParam::UpdateAxisControls() {
    const AxisState axis = NormalizedAxis(AxisMinEdit->value(), AxisMaxEdit->value());
    // Writes the normalised minimum back, so the field matches what AxisMin returns.
    AxisMinEdit->setValue(axis.Min);
    {
        // Setting the box here reflects the values; it must not reset them.
        const QSignalBlocker blocker(AxisAutoCheck);
        AxisAutoCheck->setChecked(axis.Auto);
    }
    AxisMinEdit->setEnabled(!axis.Auto);
    AxisMaxEdit->setEnabled(!axis.Auto);
}

void TfmGraphParam::AxisAutoCheckClick(bool checked) {
    // Both fields take the axis values for the box's new state before the controls are brought
    // into line.
    const AxisState axis = AxisForAutoBox(checked);
    AxisMinEdit->setValue(axis.Min);
    AxisMaxEdit->setValue(axis.Max);
    UpdateAxisControls();
}

void TfmGraphParam::tcSeriesChange(int tab) {
    // -1 arrives when the bar has no current tab.
    if (tab < 0)
        return;
    // The tabs take no focus, so the line width is taken here; a refused text keeps the tab.
    if (!edLine->TakeText()) {
        // The blocker keeps the snap back to the shown tab from running this slot again.
        const QSignalBlocker blocker(tcSeries);
        tcSeries->setCurrentIndex(m_series.Shown());
        return;
    }
    // Order matters: the controls go into the tab being left before Choose moves the shown index
    // to the new tab.
    m_series.StoreShown(Controls());
    m_series.Choose(tab);
    LoadShown();
}

void TfmGraphParam::LoadShown() {
    const SeriesParam& entry = m_series.Entry(m_series.Shown());
    edLine->setValue(entry.LineWidth);
    cpSeries->SetColor(entry.Color);
    chPoint->setChecked(entry.ShowPoints);
    // Set directly, because setChecked emits toggled only on a real change and the group would
    // otherwise keep its old enabling.
    rgPoint->setEnabled(entry.ShowPoints);
    SetPointStyle(entry.PointStyle);
}

void TfmGraphParam::SetPointStyle(int style) {
    if (QAbstractButton* radio = rgPointButtons->button(style)) {
        radio->setChecked(true);
        return;
    }
    // A style outside the seven shows no entry chosen.
    rgPointButtons->setExclusive(false);
    for (QAbstractButton* radio : rgPointButtons->buttons())
        radio->setChecked(false);
    rgPointButtons->setExclusive(true);
}

SeriesParam TfmGraphParam::Controls() const {
    return SeriesParam{edLine->value(), cpSeries->Color(), chPoint->isChecked(),
                       rgPointButtons->checkedId()};
}

void TfmGraphParam::done(int result) {
    // Runs for OK and Cancel alike; it changes only the working copy that Series returns.
    m_series.StoreShown(Controls());
    m_placement.Save(*this);
    m_placement2.Save(*this);
    QDialog::done(result);
}
