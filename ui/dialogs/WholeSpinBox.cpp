#include "ui/dialogs/WholeSpinBox.h"

// No thousands separator in the number locale: "1,000" is no whole number, never a thousand.
WholeSpinBox::WholeSpinBox(QWidget* parent) : RefusingSpinBox(parent) {}

QString WholeSpinBox::RefusalText(const QString& typed, const QString& kept) const {
    return RefusedWholeText(typed, minimum(), maximum(), kept);
}
