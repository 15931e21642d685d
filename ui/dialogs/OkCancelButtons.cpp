/*
 * Builds the buttons at the foot of dialogs as children of the dialog. Every accepting button goes
 * through AcceptTakingNumbers, so OK and the save button close the dialog only once its number
 * fields have taken their texts. Cancel rejects directly.
 */
#include "ui/dialogs/OkCancelButtons.h"

#include "ui/dialogs/RefusedNumbers.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

OkCancelButtons::OkCancelButtons(QDialog& dialog, const QString& cancelText) {
    ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    cancel = new QPushButton(cancelText, &dialog);
    // The dialog is the connection's context, so the connection ends with the dialog.
    QObject::connect(ok, &QPushButton::clicked, &dialog,
                     [&dialog] { AcceptTakingNumbers(dialog); });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
}

QPushButton* SaveButton(QDialog& dialog) {
    auto* button = new QPushButton(QStringLiteral("Сохранить"), &dialog);
    button->setObjectName("JvBitBtn1");
    button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, &dialog,
                     [&dialog] { AcceptTakingNumbers(dialog); });
    return button;
}
