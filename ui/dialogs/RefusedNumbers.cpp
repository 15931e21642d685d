#include "ui/dialogs/RefusedNumbers.h"

#include "ui/Prompts.h"
#include "ui/dialogs/DecimalSpinBox.h"
#include "ui/dialogs/WholeSpinBox.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

void TellRefusedNumbers(QWidget& dialog, Prompts& prompts) {
    // The box waits in the event queue of an object that outlives the dialog; the dialog is its
    // parent while it is still there.
    QWidget* owner = dialog.parentWidget();
    QObject* context = owner ? static_cast<QObject*>(owner) : QCoreApplication::instance();
    const QPointer<QWidget> shown(&dialog);
    const auto tell = [&prompts, shown, owner](const QString& message) {
        prompts.Tell(shown ? shown.data() : owner, PromptIcon::Warning, message);
    };
    for (DecimalSpinBox* field : dialog.findChildren<DecimalSpinBox*>())
        QObject::connect(field, &DecimalSpinBox::Refused, context, tell, Qt::QueuedConnection);
    for (WholeSpinBox* field : dialog.findChildren<WholeSpinBox*>())
        QObject::connect(field, &WholeSpinBox::Refused, context, tell, Qt::QueuedConnection);
}
