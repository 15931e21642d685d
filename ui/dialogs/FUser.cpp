/*
 * Builds the user dialog as a vertical stack of labelled fields, the administrator check box and a
 * right-aligned button row, and gates its OK on UserRules. Entry takes a snapshot of the four
 * widgets; accept hands that snapshot to m_rules.Refusal and closes only when no refusal comes
 * back. The rules are moved into the dialog, so each dialog checks against a copy of its own.
 */
#include "ui/dialogs/FUser.h"

#include "ui/FormPlacement.h"
#include "ui/Prompts.h"
#include "ui/dialogs/PasswordEdit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmUser::TfmUser(Prompts& prompts, UserRules rules, QWidget* parent)
    : QDialog(parent), m_prompts(prompts), m_rules(std::move(rules)) {
    setObjectName("TfmUser");
    setWindowTitle(QStringLiteral("Пользователь"));

    edUser = new QLineEdit(this);
    edUser->setObjectName("edUser");
    edPassword = new QLineEdit(this);
    edPassword->setObjectName("edPassword");
    MakePasswordEdit(*edPassword);
    edPassword1 = new QLineEdit(this);
    edPassword1->setObjectName("edPassword1");
    MakePasswordEdit(*edPassword1);
    chAdmin = new QCheckBox(QStringLiteral("Является администратором"), this);
    chAdmin->setObjectName("chAdmin");

    Button2 = new QPushButton(QStringLiteral("Изменить"), this);
    Button2->setObjectName("Button2");
    Button4 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button4->setObjectName("Button4");
    // With neither autoDefault nor default set, Enter in a line edit presses neither button.
    for (QPushButton* button : {Button2, Button4}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(Button2, &QPushButton::clicked, this, &TfmUser::accept);
    connect(Button4, &QPushButton::clicked, this, &TfmUser::reject);

    auto* layout = new QVBoxLayout(this);
    const auto labelled = [&](const QString& caption, QLineEdit* edit) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(edit);
        layout->addWidget(label);
        layout->addWidget(edit);
    };
    labelled(QStringLiteral("Пользователь"), edUser);
    labelled(QStringLiteral("Пароль:"), edPassword);
    labelled(QStringLiteral("Повтор пароля:"), edPassword1);
    layout->addWidget(chAdmin);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button4);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(280);

    // Explicit order: name, both passwords, the check box, then "Изменить" before "Закрыть".
    setTabOrder(edUser, edPassword);
    setTabOrder(edPassword, edPassword1);
    setTabOrder(edPassword1, chAdmin);
    setTabOrder(chAdmin, Button2);
    setTabOrder(Button2, Button4);

    adjustSize();
    CentreOnScreen(*this);
}

UserEntry TfmUser::Entry() const {
    return UserEntry{edUser->text(), edPassword->text(), edPassword1->text(), chAdmin->isChecked()};
}

void TfmUser::accept() {
    // A present refusal keeps the dialog open; an empty text refuses without a box, any other text
    // is shown as a warning.
    if (const auto refusal = m_rules.Refusal(Entry())) {
        if (!refusal->isEmpty())
            m_prompts.Tell(this, PromptIcon::Warning, *refusal);
        return;
    }
    QDialog::accept();
}
