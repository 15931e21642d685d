#pragma once

class QDialog;
class QHBoxLayout;
class QPushButton;
class QString;

// The OK and cancel buttons at the foot of a dialog: OK is the default button and accepts once
// the dialog's number fields have taken their texts (AcceptTakingNumbers), the other (captioned
// `cancelText`) rejects. The row holds both at its right end; the dialog's layout takes it.
struct OkCancelButtons {
    OkCancelButtons(QDialog& dialog, const QString& cancelText);

    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QHBoxLayout* row = nullptr;
};

// The one button at the foot of a settings dialog, "Сохранить" (object name "JvBitBtn1"): the
// default button, and it accepts as OK does.
QPushButton* SaveButton(QDialog& dialog);
