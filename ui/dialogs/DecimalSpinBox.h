#pragma once

#include "ui/dialogs/NumberField.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>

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

// What the program's spin boxes share (DecimalSpinBox, WholeSpinBox): the number locale, a value
// that changes only when the text is taken whole, the refusal that brings back the value from
// before the typing, Enter that goes no further when it brought one, and room for a few typed
// keys beyond the widest number of the range.
template <typename Spin, typename Value> class RefusingSpinBox : public Spin, public NumberField {
public:
    explicit RefusingSpinBox(QWidget* parent) : Spin(parent) {
        this->setLocale(NumberLocale());
        // No part of a typing ("3" of "3,5") becomes the value, nor reaches a field or a search
        // that follows the value.
        this->setKeyboardTracking(false);
    }

    bool HoldsRefusedText() const override {
        QString text = this->text();
        int pos = 0;
        return this->validate(text, pos) != QValidator::Acceptable;
    }

    QValidator::State validate(QString& text, int& pos) const override {
        if (m_untaken)
            return QValidator::Intermediate;
        if (IsSpecialText(text))
            return QValidator::Acceptable;
        // A key the spin box would drop (a comma too many, a letter, a digit too many) stays in
        // sight; the text is refused as a whole when the field takes it.
        const QValidator::State state = ValidateNumber(text, pos);
        return state == QValidator::Invalid ? QValidator::Intermediate : state;
    }
    // The special value text (the database port's "по умолчанию") is the minimum's own text.
    Value valueFromText(const QString& text) const override {
        return IsSpecialText(text) ? this->minimum() : NumberFromText(text);
    }
    // Called when the field takes a text that is not acceptable: the text becomes the value from
    // before the typing (the value is never changed on the way), which the field then takes.
    void fixup(QString& text) const override {
        if (m_untaken)
            return;
        const QString kept = ShownText(this->value());
        const QString message = RefusalText(text, kept);
        text = kept;
        auto* self = const_cast<RefusingSpinBox*>(this);
        self->MarkRefused(*self);
        self->EmitRefused(message);
    }

    QSize sizeHint() const override { return WithRoomToType(Spin::sizeHint()); }
    QSize minimumSizeHint() const override { return WithRoomToType(Spin::minimumSizeHint()); }

protected:
    // The field's own reading of a number; these run also while the field is being made or
    // destroyed (a change of locale, a hide), so none of them is left to a derived class alone.
    virtual QValidator::State ValidateNumber(QString& text, int& pos) const {
        return Spin::validate(text, pos);
    }
    virtual Value NumberFromText(const QString& text) const { return Spin::valueFromText(text); }
    // The operator's words for the refused `typed` text; `kept` as the field shows it.
    virtual QString RefusalText(const QString& typed, const QString& kept) const {
        return RefusedNumberText(typed, kept);
    }
    virtual void EmitRefused(const QString&) {}

    void Interpret() override { this->interpretText(); }

    void keyPressEvent(QKeyEvent* event) override {
        Spin::keyPressEvent(event);
        if (JustRefused() && IsEnterKey(*event))
            event->accept();
    }
    // A context menu or another window leaves the text as typed, untaken; the field takes it when
    // it is left or the dialog's command asks for it.
    void focusOutEvent(QFocusEvent* event) override {
        if (IsLeaving(*event)) {
            Spin::focusOutEvent(event);
            return;
        }
        m_untaken = true;
        QCoreApplication::sendEvent(this->lineEdit(), event); // its cursor stops blinking
        m_untaken = false;
        this->QWidget::focusOutEvent(event);
    }
    // A field hidden with its dialog takes nothing and refuses nothing: the dialog's command took
    // the text before, or nothing is stored. (A page that hides a field moves the focus off it
    // first, which takes the text.)
    void hideEvent(QHideEvent* event) override {
        m_untaken = true;
        Spin::hideEvent(event);
        m_untaken = false;
    }

private:
    bool IsSpecialText(const QString& text) const {
        return !this->specialValueText().isEmpty() && text == this->specialValueText();
    }
    QString ShownText(Value value) const {
        return value == this->minimum() && !this->specialValueText().isEmpty()
                   ? this->specialValueText()
                   : this->textFromValue(value);
    }
    // A field of the range 0..3 is as wide as "-000,0" all the same, so that "2,5" shows whole.
    QSize WithRoomToType(QSize hint) const {
        const QFontMetrics metrics = this->fontMetrics();
        const int widest = std::max({metrics.horizontalAdvance(ShownText(this->minimum())),
                                     metrics.horizontalAdvance(ShownText(this->maximum())),
                                     metrics.horizontalAdvance(this->specialValueText())});
        const int wanted = metrics.horizontalAdvance(QStringLiteral("-000,0"));
        if (wanted > widest)
            hint.rwidth() += wanted - widest;
        return hint;
    }

    // While the focus moves without leaving the field, or the field hides: no text is taken.
    bool m_untaken = false;
};

// A field for a number with a fraction. It shows the decimal comma and reads a comma or a point as
// the decimal separator; a typed point becomes a comma. A typed comma, point, letter or digit is
// never dropped: a text that is no number (also one with an exponent, "1e3"), or one outside the
// range or with more decimals than the field keeps, stays as typed until the field takes it
// (leaving the field, Enter, a step, the dialog's command). Then the value from before the typing
// comes back and Refused tells why, so the value is always the number in sight.
class DecimalSpinBox : public RefusingSpinBox<QDoubleSpinBox, double> {
    Q_OBJECT
public:
    explicit DecimalSpinBox(QWidget* parent = nullptr);

signals:
    // The operator's words for a refused text; emitted while the field takes its text back, so a
    // box that shows it belongs on a queued connection.
    void Refused(const QString& message);

protected:
    QValidator::State ValidateNumber(QString& text, int& pos) const override;
    double NumberFromText(const QString& text) const override;
    QString RefusalText(const QString& typed, const QString& kept) const override;
    void EmitRefused(const QString& message) override { emit Refused(message); }
};
