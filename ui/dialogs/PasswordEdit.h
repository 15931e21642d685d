#pragma once

#include <QLineEdit>

// A password field: every typed character is shown as "*", the same on every desktop style (the
// styles' own echo character differs).
inline void MakePasswordEdit(QLineEdit& edit) {
    edit.setEchoMode(QLineEdit::Password);
    edit.setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}
