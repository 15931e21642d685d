#include "ui/dialogs/FReportTime.h"

#include "model/DateTimeQt.h"
#include "ui/FormPlacement.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfmReportTime::TfmReportTime(QWidget* parent) : QDialog(parent) {
    setObjectName("fmReportTime");
    setWindowTitle(QStringLiteral("Протокол температур на"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    edDate = new QDateTimeEdit(this);
    edDate->setObjectName("edDate");
    edDate->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    edDate->setDisplayFormat(QStringLiteral("d MMMM yyyy"));
    edDate->setCalendarPopup(true);
    edTime = new QDateTimeEdit(this);
    edTime->setObjectName("edTime");
    edTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Дата"), edDate);
    fields->addRow(QStringLiteral("Время"), edTime);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    CentreOnScreen(*this);
}

void TfmReportTime::SetTime(TDateTime time) {
    edDate->setDateTime(ToQDateTime(time));
    edTime->setDateTime(ToQDateTime(time));
}

TDateTime TfmReportTime::ReportTime() const {
    const QDate date = edDate->date();
    const QTime time = edTime->time();
    return EncodeDate(date.year(), date.month(), date.day()) +
           EncodeTime(time.hour(), time.minute(), time.second(), time.msec());
}
