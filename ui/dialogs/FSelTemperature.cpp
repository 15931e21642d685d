/*
 * Edits a temperature range in two spin boxes limited to 0 to 100. edMinChange ties the maximum's
 * lower limit to the minimum, and every close stores the placement.
 */
#include "ui/dialogs/FSelTemperature.h"

#include "model/config/ConfigPaths.h"
#include "ui/dialogs/OkCancelButtons.h"
#include "ui/dialogs/WholeSpinBox.h"

#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr char kSection[] = "TfmSelTemperature";
constexpr int kLowest = 0, kHighest = 100; // °C

} // namespace

TfmSelTemperature::TfmSelTemperature(QWidget* parent)
    : QDialog(parent), m_placement(ConfigFileName(), kSection) {
    setObjectName("fmSelTemperature");
    setWindowTitle(QStringLiteral("Диапазон температур"));

    edMin = new WholeSpinBox(this);
    edMin->setObjectName("edMin");
    edMin->setRange(kLowest, kHighest);
    edMax = new WholeSpinBox(this);
    edMax->setObjectName("edMax");
    edMax->setRange(kLowest, kHighest);
    connect(edMin, &QSpinBox::valueChanged, this, &TfmSelTemperature::edMinChange);

    const OkCancelButtons buttons(*this, QStringLiteral("Cancel"));
    btOk = buttons.ok;
    btCancel = buttons.cancel;

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Минимальная температура"), edMin);
    fields->addRow(QStringLiteral("Максимальная температура"), edMax);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.row);
    adjustSize();
    m_placement.Restore(*this, true);
}

// Only ever raises the limit. For example, with the maximum at 30, raising the minimum to 50 sets
// the limit to 50 and the maximum to 50; lowering the minimum to 20 afterwards keeps the limit at
// 50.
void TfmSelTemperature::edMinChange(int value) {
    if (value > edMax->minimum()) {
        edMax->setMinimum(value);
        edMax->setValue(edMax->value());
    }
}

void TfmSelTemperature::done(int result) {
    m_placement.Save(*this);
    QDialog::done(result);
}
