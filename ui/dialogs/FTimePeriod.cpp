/*
 * Builds the averaging-period dialog: one whole-minute field between its caption and "мин.", over
 * an OK and Cancel row, with the placement restored at construction and saved in done on every
 * close.
 */
#include "ui/dialogs/FTimePeriod.h"

#include "model/config/ConfigPaths.h"
#include "ui/dialogs/OkCancelButtons.h"
#include "ui/dialogs/WholeSpinBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr char kSection[] = "TfmTimePeriod";

} // namespace

TfmTimePeriod::TfmTimePeriod(QWidget* parent)
    : QDialog(parent), m_placement(ConfigFileName(), kSection) {
    setObjectName(kSection);
    setWindowTitle(QString());

    edAvarage = new WholeSpinBox(this);
    edAvarage->setObjectName("edAvarage");
    // 0 is accepted too; a value set from code above 1,439 is clamped to 1,439.
    edAvarage->setRange(0, kMaxPeriodMinutes);
    const OkCancelButtons buttons(*this, QStringLiteral("Отмена"));
    btOk = buttons.ok;
    btCancel = buttons.cancel;

    auto* field = new QHBoxLayout;
    field->addWidget(new QLabel(QStringLiteral("Период усреднения"), this));
    field->addWidget(edAvarage);
    field->addWidget(new QLabel(QStringLiteral("мин."), this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addLayout(buttons.row);

    adjustSize();
    m_placement.Restore(*this, true);
}

void TfmTimePeriod::done(int result) {
    m_placement.Save(*this);
    QDialog::done(result);
}
