#pragma once

#include "ui/dialogs/DecimalSpinBox.h"

#include <QSpinBox>

// A field for a whole number, read and shown in the program's number locale. A typed comma, point
// or letter is never dropped: "21,5" or "1,000" stays as typed until the field takes it (leaving
// the field, Enter, a step, the dialog's command), and is then refused, never read as another
// whole number: the value from before the typing comes back and Refused tells why.
class WholeSpinBox : public RefusingSpinBox<QSpinBox, int> {
    Q_OBJECT
public:
    explicit WholeSpinBox(QWidget* parent = nullptr);

signals:
    // As DecimalSpinBox::Refused.
    void Refused(const QString& message);

protected:
    QString RefusalText(const QString& typed, const QString& kept) const override;
    void EmitRefused(const QString& message) override { emit Refused(message); }
};
