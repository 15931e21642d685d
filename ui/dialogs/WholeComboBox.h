#pragma once

#include "ui/dialogs/NumberField.h"

#include <QComboBox>

#include <optional>

// An editable list of whole numbers (the port's baud rate): an entry of the list or a number
// typed in, low..high. Every typed key stays in sight; the text is taken whole when the field is
// left, an entry is chosen or the dialog's command asks for it, and a text that is no whole number
// of the range ("9600,5", "1e3", an empty one) is refused as a whole number field refuses it:
// the value from before the typing comes back and Refused tells why.
class WholeComboBox : public QComboBox, public NumberField {
    Q_OBJECT
public:
    WholeComboBox(int low, int high, QWidget* parent = nullptr);

    // The value last taken.
    int Value() const { return m_value; }
    void SetValue(int value);

    bool HoldsRefusedText() const override;

signals:
    // As DecimalSpinBox::Refused.
    void Refused(const QString& message);

protected:
    void Interpret() override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The whole number in `text`, when it is one of the range.
    std::optional<int> Number(const QString& text) const;

    int m_low = 0;
    int m_high = 0;
    int m_value = 0;
};
