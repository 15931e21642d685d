#pragma once

class Prompts;
class QDialog;
class QWidget;

// Tells the operator, as a warning box over `dialog`, of every text its number fields
// (DecimalSpinBox, WholeSpinBox, WholeComboBox) refuse. The box comes once the event that refused
// the text is over, never in the middle of a change of focus. A text refused as the dialog is
// cancelled (Esc, the close box) is not told: nothing is stored then.
void TellRefusedNumbers(QDialog& dialog, Prompts& prompts);

// What a dialog's command that takes the fields' values (OK, "Сохранить", "Записать параметр")
// asks first: every number field of `dialog` takes the text in sight. Answers false, with no value
// taken, when a field holds a text it refuses, or refused one in this turn of the event loop (a
// click queued with the key or with the focus change that refused it): the refused texts are
// refused now, and the command goes no further; the dialog stays as it was.
bool NumbersTaken(QWidget& dialog);

// The confirmation of a dialog: accepts it when NumbersTaken.
void AcceptTakingNumbers(QDialog& dialog);
