#include "ui/dialogs/WholeSpinBox.h"

#include "ui/dialogs/DecimalSpinBox.h"

#include <QKeyEvent>
#include <QLineEdit>

WholeSpinBox::WholeSpinBox(QWidget* parent) : QSpinBox(parent) {
    // No thousands separator: "1,000" is no whole number, never a thousand.
    setLocale(NumberLocale());
    // The value to come back after a refusal: the one from before the typing, not the part typed
    // before a stray comma ("21" of "21,5"), which the field takes on the way.
    connect(this, &QSpinBox::valueChanged, this, [this] {
        if (!lineEdit()->isModified())
            m_kept = value();
    });
    connect(this, &QSpinBox::editingFinished, this, [this] { m_kept = value(); });
}

QValidator::State WholeSpinBox::validate(QString& text, int& pos) const {
    // A comma, a point or a letter stays in sight; the text is refused as a whole when the field
    // takes it, so the digits after a comma never join the ones before it.
    const QValidator::State state = QSpinBox::validate(text, pos);
    return state == QValidator::Invalid ? QValidator::Intermediate : state;
}

// Called when the field takes a text that is not acceptable: the text becomes the value from
// before the typing, which the field then takes instead.
void WholeSpinBox::fixup(QString& text) const {
    m_refused = true;
    const QString kept = textFromValue(m_kept);
    const QString message = RefusedWholeText(text, minimum(), maximum(), kept);
    text = kept;
    emit const_cast<WholeSpinBox*>(this)->Refused(message);
}

void WholeSpinBox::keyPressEvent(QKeyEvent* event) {
    m_refused = false;
    QSpinBox::keyPressEvent(event);
    if (m_refused && IsEnterKey(*event))
        event->accept();
}
