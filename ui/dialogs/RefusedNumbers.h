#pragma once

class Prompts;
class QDialog;

// Tells the operator, as a warning box over `dialog`, of every text its number fields
// (DecimalSpinBox, WholeSpinBox) refuse. The box comes once the event that refused the text is
// over, never in the middle of a change of focus. A text refused as the dialog is cancelled (Esc,
// the close box) is not told: nothing is stored then.
void TellRefusedNumbers(QDialog& dialog, Prompts& prompts);
