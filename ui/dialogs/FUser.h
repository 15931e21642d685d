#pragma once

#include "ui/dialogs/UserRules.h"

#include <QDialog>

class Prompts;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The user dialog "Пользователь": name, password twice and the administrator mark, for adding
// and for changing a user. "Изменить" closes it with OK only when UserRules accepts the entry:
// differing passwords are refused silently, every other refusal with a message that says why.
// Neither button is the default button.
class TfmUser : public QDialog {
    Q_OBJECT
public:
    TfmUser(Prompts& prompts, UserRules rules, QWidget* parent = nullptr);

    UserEntry Entry() const;

    QLineEdit* edUser = nullptr;
    QLineEdit* edPassword = nullptr;
    QLineEdit* edPassword1 = nullptr;
    QCheckBox* chAdmin = nullptr;
    QPushButton* Button2 = nullptr; // "Изменить"
    QPushButton* Button4 = nullptr; // "Закрыть"

public slots:
    void accept() override;

private:
    Prompts& m_prompts;
    UserRules m_rules;
};
