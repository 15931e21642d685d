#include "ui/dialogs/WholeSpinBox.h"

// No thousands separator in the number locale: "1,000" is no whole number, never a thousand.
WholeSpinBox::WholeSpinBox(QWidget* parent) : RefusingSpinBox(parent) {}

QValidator::State WholeSpinBox::validate(QString& text, int& pos) const {
    // A comma, a point or a letter stays in sight, so the digits after a comma never join the
    // ones before it.
    return KeptInSight(QSpinBox::validate(text, pos));
}

// Called when the field takes a text that is not acceptable: the text becomes the value from
// before the typing, which the field then takes instead.
void WholeSpinBox::fixup(QString& text) const {
    const QString kept = Refuse();
    const QString message = RefusedWholeText(text, minimum(), maximum(), kept);
    text = kept;
    emit const_cast<WholeSpinBox*>(this)->Refused(message);
}
