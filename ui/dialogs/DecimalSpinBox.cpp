/*
 * Supplies the number locale, the refusal messages the number fields show, and DecimalSpinBox's
 * own reading of decimal text. Validation and parsing both turn a point into a comma before
 * QDoubleSpinBox sees the text, so either separator reads the same. The refusal texts parse the
 * typed text again to tell why it was refused: no number, out of range, or too many decimals. Each
 * message ends with the value that was kept.
 */
#include "ui/dialogs/DecimalSpinBox.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Starts with a space so it can follow a full sentence.
QString Kept(const QString& kept) {
    return QStringLiteral(" Оставлено прежнее значение %1.").arg(kept);
}

// Any 'e' or 'E' anywhere in the text counts, wherever it stands.
bool HasExponent(const QString& text) {
    return text.contains(QLatin1Char('e'), Qt::CaseInsensitive);
}

} // namespace

QLocale NumberLocale() {
    QLocale locale(QLocale::Russian, QLocale::Russia);
    // With RejectGroupSeparator, text that contains a group separator fails to parse instead of
    // having it skipped.
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

DecimalSpinBox::DecimalSpinBox(QWidget* parent) : RefusingSpinBox(parent) {}

QValidator::State DecimalSpinBox::ValidateNumber(QString& text, int& pos) const {
    // `text` is the editor's own text, passed by reference, so the point is replaced by a comma in
    // sight as well.
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    // An exponent would store a number other than the one in sight ("2555e-3" shows 2,56).
    if (HasExponent(text))
        return QValidator::Intermediate;
    return QDoubleSpinBox::validate(text, pos);
}

double DecimalSpinBox::NumberFromText(const QString& text) const {
    // The text is const, so it is copied before the point is replaced.
    return QDoubleSpinBox::valueFromText(QString(text).replace(QLatin1Char('.'), QLatin1Char(',')));
}

QString DecimalSpinBox::RefusalText(const QString& typed, const QString& kept) const {
    return RefusedDecimalText(typed, minimum(), maximum(), decimals(), kept);
}

QString RefusedNumberText(const QString& typed, const QString& kept) {
    return (typed.trimmed().isEmpty() ? QStringLiteral("Число не введено.")
                                      : QStringLiteral("«%1» не является числом.").arg(typed)) +
           Kept(kept);
}

QString RefusedWholeText(const QString& typed, int low, int high, const QString& kept) {
    bool whole = false;
    // Fails for a fraction such as "2,5" and for a blank text, leaving `whole` false.
    const qlonglong number = NumberLocale().toLongLong(typed.trimmed(), &whole);
    if (!whole)
        return typed.trimmed().isEmpty()
                   ? RefusedNumberText(typed, kept)
                   : QStringLiteral("«%1» не является целым числом.").arg(typed) + Kept(kept);
    // For example "15" in the range 0..10 gets the out-of-range message, with the bounds as plain
    // integers.
    if (number < low || number > high)
        return QStringLiteral("Число «%1» вне пределов от %2 до %3.")
                   .arg(typed)
                   .arg(low)
                   .arg(high) +
               Kept(kept);
    // A whole number inside the range that was still refused gets the general message.
    return RefusedNumberText(typed, kept);
}

QString RefusedDecimalText(const QString& typed, double low, double high, int decimals,
                           const QString& kept) {
    const QLocale locale = NumberLocale();
    bool isNumber = false;
    const double number = locale.toDouble(
        QString(typed).replace(QLatin1Char('.'), QLatin1Char(',')).trimmed(), &isNumber);
    // The checks run in order: not a number (or written with an exponent), then outside the range.
    // Anything left can only have too many decimals.
    if (!isNumber || HasExponent(typed))
        return RefusedNumberText(typed, kept);
    if (number < low || number > high)
        return QStringLiteral("Число «%1» вне пределов от %2 до %3.")
                   .arg(typed, locale.toString(low, 'f', decimals),
                        locale.toString(high, 'f', decimals)) +
               Kept(kept);
    // For example "2,555" in the range 0..3 with 2 decimals passes both checks above and lands
    // here.
    return QStringLiteral("В числе «%1» больше %2 знаков после запятой.").arg(typed).arg(decimals) +
           Kept(kept);
}

bool IsEnterKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_Enter || event.key() == Qt::Key_Return;
}
