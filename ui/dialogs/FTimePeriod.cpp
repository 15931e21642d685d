#include "ui/dialogs/FTimePeriod.h"

#include "model/config/ConfigPaths.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr char kSection[] = "TfmTimePeriod";

} // namespace

TfmTimePeriod::TfmTimePeriod(QWidget* parent)
    : QDialog(parent), m_placement(ConfigFileName(), kSection) {
    setObjectName(kSection);
    setWindowTitle(QString());

    edAvarage = new QSpinBox(this);
    edAvarage->setObjectName("edAvarage");
    edAvarage->setRange(0, kMaxPeriodMinutes);
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(btOk, &QPushButton::clicked, this, &TfmTimePeriod::accept);
    connect(btCancel, &QPushButton::clicked, this, &TfmTimePeriod::reject);

    auto* field = new QHBoxLayout;
    field->addWidget(new QLabel(QStringLiteral("Период усреднения"), this));
    field->addWidget(edAvarage);
    field->addWidget(new QLabel(QStringLiteral("мин."), this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addLayout(buttons);

    adjustSize();
    m_placement.Restore(*this, true);
}

void TfmTimePeriod::done(int result) {
    m_placement.Save(*this);
    QDialog::done(result);
}
