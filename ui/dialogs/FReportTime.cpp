/*
 * Asks for a report time with separate date and time pickers. SetTime puts the same moment into
 * both pickers. ReportTime joins the date of one with the time of day of the other by adding
 * EncodeDate and EncodeTime. No placement is kept; the dialog is centred on the screen when it is
 * built.
 */
#include "ui/dialogs/FReportTime.h"

#include "model/DateTimeQt.h"
#include "ui/FormPlacement.h"
#include "ui/dialogs/OkCancelButtons.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QVBoxLayout>

TfmReportTime::TfmReportTime(QWidget* parent) : QDialog(parent) {
    setObjectName("fmReportTime");
    setWindowTitle(QStringLiteral("Протокол температур на"));
    // Closing does not delete the dialog, so the caller can still read ReportTime after exec
    // returns.
    setAttribute(Qt::WA_DeleteOnClose, false);

    edDate = new QDateTimeEdit(this);
    edDate->setObjectName("edDate");
    edDate->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    edDate->setDisplayFormat(QStringLiteral("d MMMM yyyy"));
    edDate->setCalendarPopup(true);
    edTime = new QDateTimeEdit(this);
    edTime->setObjectName("edTime");
    edTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    const OkCancelButtons buttons(*this, QStringLiteral("Cancel"));
    btOk = buttons.ok;
    btCancel = buttons.cancel;

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Дата"), edDate);
    fields->addRow(QStringLiteral("Время"), edTime);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.row);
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
    // For example, 5 March in edDate and 14:30:15 in edTime give 5 March at 14:30:15; the
    // milliseconds are carried over even though the display shows none.
    return EncodeDate(date.year(), date.month(), date.day()) +
           EncodeTime(time.hour(), time.minute(), time.second(), time.msec());
}
