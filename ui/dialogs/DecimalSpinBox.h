#pragma once

#include <QDoubleSpinBox>
#include <QLocale>

// How the program's number fields read and show numbers, whatever the system's locale: the decimal
// comma the program writes everywhere ("21,000 °C") and no thousands separator, so that a comma is
// never taken for one.
QLocale NumberLocale();

// A field for a number with a fraction. It shows the decimal comma and reads a comma or a point as
// the decimal separator; a typed point becomes a comma. A text that is no number is refused as it
// is typed, and one left unfinished ("-", ",") gives way to the field's last value when the field
// loses focus.
class DecimalSpinBox : public QDoubleSpinBox {
public:
    explicit DecimalSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
    double valueFromText(const QString& text) const override;
};
