/*
 * Edits the display precision as a half-degree box plus a field of 0 to 3 decimals. Conversion
 * goes both ways through PrecisionFromDecimals and DecimalsFromPrecision: CopyIn fills the widgets
 * and Decimals reads them back. Every close stores the placement.
 */
#include "ui/dialogs/FPrecision.h"

#include "model/config/ConfigPaths.h"
#include "ui/dialogs/OkCancelButtons.h"
#include "ui/dialogs/WholeSpinBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr char kSection[] = "TfmPrecision";

} // namespace

TfmPrecision::TfmPrecision(QWidget* parent)
    : QDialog(parent), m_placement(ConfigFileName(), kSection) {
    setObjectName(kSection);
    setWindowTitle(QString());

    chPrecission05 = new QCheckBox(QStringLiteral("Точность отображения температуры 0.5 °С"), this);
    chPrecission05->setObjectName("chPrecission05");
    edPrecision = new WholeSpinBox(this);
    edPrecision->setObjectName("edPrecision");
    edPrecision->setRange(0, 3);
    // Keeps the decimals field disabled whenever the half-degree box is set, for as long as the
    // dialog is open.
    connect(chPrecission05, &QCheckBox::toggled, edPrecision,
            [this](bool checked) { edPrecision->setEnabled(!checked); });
    const OkCancelButtons buttons(*this, QStringLiteral("Отмена"));
    btOk = buttons.ok;
    btCancel = buttons.cancel;

    auto* field = new QHBoxLayout;
    field->addWidget(edPrecision);
    field->addWidget(new QLabel(QStringLiteral("знаков после запятой"), this));
    field->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chPrecission05);
    layout->addWidget(new QLabel(QStringLiteral("Точность отображения темтературы"), this));
    layout->addLayout(field);
    layout->addLayout(buttons.row);

    adjustSize();
    m_placement.Restore(*this, true);
}

void TfmPrecision::CopyIn(int decimals) {
    const PrecisionChoice choice = PrecisionFromDecimals(decimals);
    chPrecission05->setChecked(choice.HalfDegree);
    // Set directly because setChecked emits toggled only on a change. For example, a fresh
    // unchecked box given HalfDegree false emits nothing.
    edPrecision->setEnabled(!choice.HalfDegree);
    edPrecision->setValue(choice.Field);
}

int TfmPrecision::Decimals() const {
    // The field's value is passed even while the half-degree box is set; DecimalsFromPrecision
    // decides how the two are weighed.
    return DecimalsFromPrecision({chPrecission05->isChecked(), edPrecision->value()});
}

void TfmPrecision::done(int result) {
    m_placement.Save(*this);
    QDialog::done(result);
}
