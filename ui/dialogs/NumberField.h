#pragma once

class QFocusEvent;
class QObject;

// What every field the operator types a number into shares (DecimalSpinBox, WholeSpinBox,
// WholeComboBox): its value changes only when its text is taken whole, never key by key, and a
// text it refuses leaves the value from before the typing. A field takes its text when it is left
// for another control of its dialog, with Enter, and when the dialog's command asks for it
// (NumbersTaken).
class NumberField {
public:
    virtual ~NumberField() = default;

    // Whether the text in sight is one the field would refuse.
    virtual bool HoldsRefusedText() const = 0;
    // Takes the text in sight whole. Answers false when the field refused it, or refused a text
    // earlier in this turn of the event loop (its box is still to come): the value from before the
    // typing stands.
    bool TakeText();
    // A text was refused in this turn of the event loop: the box that tells it is still to come.
    bool JustRefused() const { return m_justRefused; }

protected:
    // Takes the text in sight: its value, or a refusal (MarkRefused).
    virtual void Interpret() = 0;
    // Called on each refusal; `self` is the field. The mark lasts until the event loop comes round
    // again, so a click that was queued with the key or the focus change that refused the text
    // finds it.
    void MarkRefused(QObject& self);

private:
    bool m_justRefused = false;
};

// Whether a focus change leaves the field: a move to another control (a click, Tab), not a
// context menu that opens over the field nor a switch to another window (which brings the focus
// back to the field when the dialog is active again).
bool IsLeaving(const QFocusEvent& event);
