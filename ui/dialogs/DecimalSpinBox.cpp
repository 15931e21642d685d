#include "ui/dialogs/DecimalSpinBox.h"

QLocale NumberLocale() {
    QLocale locale(QLocale::Russian, QLocale::Russia);
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

DecimalSpinBox::DecimalSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    setLocale(NumberLocale());
}

QValidator::State DecimalSpinBox::validate(QString& text, int& pos) const {
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return QDoubleSpinBox::validate(text, pos);
}

double DecimalSpinBox::valueFromText(const QString& text) const {
    return QDoubleSpinBox::valueFromText(QString(text).replace(QLatin1Char('.'), QLatin1Char(',')));
}
