#pragma once

class Prompts;
class QWidget;

// Tells the operator, as a warning box over `dialog`, of every text its number fields
// (DecimalSpinBox, WholeSpinBox) refuse. The box comes once the event that refused the text is
// over, so a refusal on leaving a field never opens a box in the middle of a change of focus; a
// refusal on the way to a button that closes the dialog is told after it closed.
void TellRefusedNumbers(QWidget& dialog, Prompts& prompts);
