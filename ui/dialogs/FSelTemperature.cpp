#include "ui/dialogs/FSelTemperature.h"

#include "model/config/ConfigPaths.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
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

    edMin = new QSpinBox(this);
    edMin->setObjectName("edMin");
    edMin->setRange(kLowest, kHighest);
    edMax = new QSpinBox(this);
    edMax->setObjectName("edMax");
    edMax->setRange(kLowest, kHighest);
    connect(edMin, &QSpinBox::valueChanged, this, &TfmSelTemperature::edMinChange);

    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Минимальная температура"), edMin);
    fields->addRow(QStringLiteral("Максимальная температура"), edMax);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    adjustSize();
    m_placement.Restore(*this, true);
}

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
