/*
 * Builds the set-point dialog: a four-column grid of caption, whole-degree field, the "shown in
 * colour" label and colour picker for the maximum and the three set points, two rows of caption
 * and picker for the break and short-circuit states, and a framed rate row below. CopyIn loads a
 * Parameters into the widgets and CopyOut writes them back field for field, so a caller runs
 * CopyIn before showing the dialog and CopyOut after it ends with OK. The placement is restored at
 * the end of construction and saved in done on every close.
 */
#include "ui/dialogs/FSetMaxT.h"

#include "model/Parameters.h"
#include "model/config/ConfigPaths.h"
#include "ui/Fonts.h"
#include "ui/dialogs/ColorButton.h"
#include "ui/dialogs/DecimalSpinBox.h"
#include "ui/dialogs/OkCancelButtons.h"
#include "ui/dialogs/WholeSpinBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace {

// Used both as the object name and as the placement section in the configuration file; another
// value reads and writes a different section.
constexpr char kSection[] = "TfmSetMaxT";
constexpr char16_t kFontFamily[] = u"Tahoma";
constexpr int kFontPoints = 12;
// Shared by the three set-point fields and the rate field; the maximum field gets no hint.
const QString kUnusedHint = QStringLiteral("0 - уставка не используется");
// "°С" with the Cyrillic letter Es.
const QString kShownIn = QStringLiteral("°С  Отобажается цветом");

// Whole degrees: "21,5" is refused, never read as 215 or as 21.
QSpinBox* SetPointField(QWidget* parent, const char* name) {
    auto* field = new WholeSpinBox(parent);
    field->setObjectName(name);
    // The full int range puts no bound of its own on a set point, so negative and large whole
    // values are kept as typed.
    field->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return field;
}

ColorButton* Picker(QWidget* parent, const char* name) {
    auto* button = new ColorButton(parent);
    button->setObjectName(name);
    // Every picker as wide as its swatch, also where a row has room to spare.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

// The fixed-size hint together with the layout's SetFixedSize keeps the window from being resized.
TfmSetMaxT::TfmSetMaxT(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_placement(ConfigFileName(), kSection) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Параметры уставок"));
    // Set on the dialog, so every label, field and button created below inherits bold Tahoma 12.
    QFont font = UiFontPt(kFontFamily, kFontPoints);
    font.setBold(true);
    setFont(font);

    edMaxT = SetPointField(this, "edMaxT");
    edCheckT1 = SetPointField(this, "edCheckT1");
    edCheckT2 = SetPointField(this, "edCheckT2");
    edCheckT3 = SetPointField(this, "edCheckT3");
    for (QSpinBox* field : {edCheckT1, edCheckT2, edCheckT3})
        field->setToolTip(kUnusedHint);
    cpMaxT = Picker(this, "cpMaxT");
    cpCheckT1 = Picker(this, "cpCheckT1");
    cpCheckT2 = Picker(this, "cpCheckT2");
    cpCheckT3 = Picker(this, "cpCheckT3");
    cpColorX = Picker(this, "cpColorX");
    cpColorKz = Picker(this, "cpColorKz");

    auto* grid = new QGridLayout;
    int row = 0;
    // Captures grid and row by reference: each call fills columns 0 to 3 of the current row and
    // moves on, so the four calls below land in rows 0 to 3 in call order.
    const auto valueRow = [&](const QString& caption, QSpinBox* field, ColorButton* picker) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(new QLabel(kShownIn, this), row, 2);
        grid->addWidget(picker, row, 3);
        ++row;
    };
    valueRow(QStringLiteral("Максимально допустимая температура"), edMaxT, cpMaxT);
    valueRow(QStringLiteral("Температурная уставка №1"), edCheckT1, cpCheckT1);
    valueRow(QStringLiteral("Температурная уставка №2"), edCheckT2, cpCheckT2);
    valueRow(QStringLiteral("Температурная уставка №3"), edCheckT3, cpCheckT3);
    const auto stateRow = [&](const QString& caption, ColorButton* picker) {
        // The caption spans columns 0 to 2 so the picker stays in column 3, under the pickers of
        // rows 0 to 3; these two calls fill rows 4 and 5.
        grid->addWidget(new QLabel(caption, this), row, 0, 1, 3);
        grid->addWidget(picker, row, 3);
        ++row;
    };
    stateRow(QStringLiteral("Состояние \"Обрыв\" отобажается цветом"), cpColorX);
    stateRow(QStringLiteral("Состояние \"КЗ\" отобажается цветом"), cpColorKz);

    auto* speedFrame = new QGroupBox(this);
    chUseSpeed =
        new QCheckBox(QStringLiteral("Контроллировать скорость измерения температуры"), speedFrame);
    chUseSpeed->setObjectName("chUseSpeed");
    edCheckSpeed = new DecimalSpinBox(speedFrame);
    edCheckSpeed->setObjectName("edCheckSpeed");
    // With a 0.1 step the arrows go 0.5, 0.6 and so on up to 5.0, while typing allows hundredths
    // such as 1.25.
    edCheckSpeed->setRange(0.5, 5.0);
    edCheckSpeed->setSingleStep(0.1);
    edCheckSpeed->setDecimals(2);
    edCheckSpeed->setToolTip(kUnusedHint);
    cpColorSpeed = Picker(speedFrame, "cpColorSpeed");
    auto* speedGrid = new QGridLayout(speedFrame);
    speedGrid->addWidget(chUseSpeed, 0, 0, 1, 4);
    speedGrid->addWidget(new QLabel(QStringLiteral("Уставка изменения температуры"), speedFrame), 1,
                         0);
    speedGrid->addWidget(edCheckSpeed, 1, 1);
    speedGrid->addWidget(new QLabel(kShownIn, speedFrame), 1, 2);
    speedGrid->addWidget(cpColorSpeed, 1, 3);
    speedGrid->setColumnStretch(2, 1); // the picker stays under the pickers above

    JvBitBtn1 = SaveButton(*this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(speedFrame);
    layout->addWidget(JvBitBtn1);
    // Fixes the dialog to the layout's size hint, so it grows or shrinks only with its contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The size must be known before centring, and Restore comes last so that a stored position
    // replaces the centred one.
    adjustSize();
    CentreOnScreen(*this);
    m_placement.Restore(*this, false);
}

// Each widget takes its Parameters counterpart; a spin box clamps a value outside its range, so a
// CheckSpeed of 0 shows as 0.5.
void TfmSetMaxT::CopyIn(const Parameters& params) {
    edMaxT->setValue(params.Tmax);
    edCheckT1->setValue(params.CheckT1);
    edCheckT2->setValue(params.CheckT2);
    edCheckT3->setValue(params.CheckT3);
    cpMaxT->SetColor(params.ColorMaxT);
    cpCheckT1->SetColor(params.ColorCheckT1);
    cpCheckT2->SetColor(params.ColorCheckT2);
    cpCheckT3->SetColor(params.ColorCheckT3);
    cpColorX->SetColor(params.ColorX);
    cpColorKz->SetColor(params.ColorKz);
    cpColorSpeed->SetColor(params.ColorSpeed);
    chUseSpeed->setChecked(params.UseCheckSpeed);
    edCheckSpeed->setValue(params.CheckSpeed);
}

// Mirrors CopyIn field for field, so a round trip changes only what the fields clamped: a
// CheckSpeed of 0 loaded in comes back as 0.5.
void TfmSetMaxT::CopyOut(Parameters& params) const {
    params.Tmax = edMaxT->value();
    params.CheckT1 = edCheckT1->value();
    params.CheckT2 = edCheckT2->value();
    params.CheckT3 = edCheckT3->value();
    params.ColorMaxT = cpMaxT->Color();
    params.ColorCheckT1 = cpCheckT1->Color();
    params.ColorCheckT2 = cpCheckT2->Color();
    params.ColorCheckT3 = cpCheckT3->Color();
    params.ColorX = cpColorX->Color();
    params.ColorKz = cpColorKz->Color();
    params.ColorSpeed = cpColorSpeed->Color();
    params.UseCheckSpeed = chUseSpeed->isChecked();
    params.CheckSpeed = edCheckSpeed->value();
}

// The placement is saved before the base class closes, whatever the result.
void TfmSetMaxT::done(int result) {
    m_placement.Save(*this);
    QDialog::done(result);
}
