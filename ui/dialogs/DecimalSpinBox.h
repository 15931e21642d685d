#pragma once

#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

// How the program's number fields read and show numbers, whatever the system's locale: the decimal
// comma the program writes everywhere ("21,000 °C") and no thousands separator, so that a comma is
// never taken for one.
QLocale NumberLocale();

// What a number field tells the operator when it refuses a typed text; `kept` is the value that
// comes back, as the field shows it.
QString RefusedNumberText(const QString& typed, const QString& kept);
QString RefusedWholeText(const QString& typed, int low, int high, const QString& kept);
QString RefusedDecimalText(const QString& typed, double low, double high, int decimals,
                           const QString& kept);
// Whether a spin box takes its text with this key (Enter, Return).
bool IsEnterKey(const QKeyEvent& event);

// What the program's number fields share (DecimalSpinBox, WholeSpinBox): the number locale, the
// value to come back after a refusal, and Enter that goes no further when it brought one.
template <typename Spin, typename Value> class RefusingSpinBox : public Spin {
public:
    explicit RefusingSpinBox(QWidget* parent) : Spin(parent) {
        this->setLocale(NumberLocale());
        // The value to come back after a refusal: the one from before the typing, not the part
        // typed before a stray comma ("21" of "21,5"), which the field takes on the way.
        QObject::connect(this, &Spin::valueChanged, this, [this] {
            if (!this->lineEdit()->isModified())
                m_kept = this->value();
        });
        QObject::connect(this, &Spin::editingFinished, this, [this] { m_kept = this->value(); });
    }

protected:
    // A key the spin box would drop (a comma too many, a letter, a digit too many) stays in
    // sight; the text is refused as a whole when the field takes it.
    static QValidator::State KeptInSight(QValidator::State state) {
        return state == QValidator::Invalid ? QValidator::Intermediate : state;
    }
    // From fixup, when the field takes a text that is not acceptable: the text of the value that
    // comes back instead.
    QString Refuse() const {
        m_refused = true;
        return this->textFromValue(m_kept);
    }

    void keyPressEvent(QKeyEvent* event) override {
        m_refused = false;
        Spin::keyPressEvent(event);
        if (m_refused && IsEnterKey(*event))
            event->accept();
    }

private:
    Value m_kept = 0; // the value from before the typing
    mutable bool m_refused = false;
};

// A field for a number with a fraction. It shows the decimal comma and reads a comma or a point as
// the decimal separator; a typed point becomes a comma. A typed comma, point, letter or digit is
// never dropped: a text that is no number, or one outside the range or with more decimals than the
// field keeps, stays as typed until the field takes it (leaving the field, Enter, a step). Then the
// value from before the typing comes back and Refused tells why; Enter that brings a refusal goes
// no further (to a dialog's default button).
class DecimalSpinBox : public RefusingSpinBox<QDoubleSpinBox, double> {
    Q_OBJECT
public:
    explicit DecimalSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
    double valueFromText(const QString& text) const override;
    void fixup(QString& text) const override;

signals:
    // The operator's words for a refused text; emitted while the field takes its text back, so a
    // box that shows it belongs on a queued connection.
    void Refused(const QString& message);
};
