#pragma once

#include "model/base/DateTime.h"

#include <QDialog>

class QDateTimeEdit;
class QPushButton;

// The report time entered by hand: a date picker and a time picker, both set to the poll time
// when the dialog opens. Created for each build.
class TfmReportTime : public QDialog {
    Q_OBJECT
public:
    explicit TfmReportTime(QWidget* parent = nullptr);

    void SetTime(TDateTime time);
    // The date of edDate with the time of day of edTime: each picker may hold other parts.
    TDateTime ReportTime() const;

    QDateTimeEdit* edDate = nullptr;
    QDateTimeEdit* edTime = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};
