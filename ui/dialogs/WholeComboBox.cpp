#include "ui/dialogs/WholeComboBox.h"

#include "ui/dialogs/DecimalSpinBox.h"

#include <QAbstractItemView>
#include <QFocusEvent>

WholeComboBox::WholeComboBox(int low, int high, QWidget* parent)
    : QComboBox(parent), m_low(low), m_high(high), m_value(low) {
    setEditable(true);
    // A typed number is a value, not a new entry of the list.
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::textActivated, this, [this] { TakeText(); });
}

void WholeComboBox::SetValue(int value) {
    m_value = value;
    setEditText(QString::number(value));
}

std::optional<int> WholeComboBox::Number(const QString& text) const {
    bool whole = false;
    const int number = NumberLocale().toInt(text.trimmed(), &whole);
    if (!whole || number < m_low || number > m_high)
        return std::nullopt;
    return number;
}

bool WholeComboBox::HoldsRefusedText() const {
    return !Number(currentText());
}

void WholeComboBox::Interpret() {
    const QString typed = currentText();
    if (const std::optional<int> number = Number(typed)) {
        SetValue(*number);
        return;
    }
    const QString kept = QString::number(m_value);
    setEditText(kept);
    MarkRefused(*this);
    emit Refused(RefusedWholeText(typed, m_low, m_high, kept));
}

void WholeComboBox::focusOutEvent(QFocusEvent* event) {
    // The list that drops down takes the focus while it is open: that is no leaving either.
    if (IsLeaving(*event) && !view()->isVisible())
        TakeText();
    QComboBox::focusOutEvent(event);
}
