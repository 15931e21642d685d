/*
 * Ties a dialog's number fields to the warning box and to the commands that take their values.
 * Fields are found by searching the dialog's children when each function runs. TellRefusedNumbers
 * therefore reaches only fields that exist when it is called, and its connections are queued, so
 * the box comes after the refusing event.
 */
#include "ui/dialogs/RefusedNumbers.h"

#include "ui/Prompts.h"
#include "ui/dialogs/DecimalSpinBox.h"
#include "ui/dialogs/WholeComboBox.h"
#include "ui/dialogs/WholeSpinBox.h"

#include <QDialog>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Searches every descendant, not only direct children, and keeps the widgets that also derive from
// NumberField; the dynamic_cast crosses to that second base.
std::vector<NumberField*> NumberFields(QWidget& dialog) {
    std::vector<NumberField*> fields;
    for (QWidget* widget : dialog.findChildren<QWidget*>())
        if (auto* field = dynamic_cast<NumberField*>(widget))
            fields.push_back(field);
    return fields;
}

} // namespace

void TellRefusedNumbers(QDialog& dialog, Prompts& prompts) {
    // The box waits in the event queue of the window that opened the dialog, which outlives it;
    // without one, of the dialog itself.
    QWidget* owner = dialog.parentWidget();
    QObject* context = owner ? static_cast<QObject*>(owner) : &dialog;
    // A field left as the dialog is cancelled refuses its text too; nothing is stored then, so
    // nothing is told.
    const auto cancelled = std::make_shared<bool>(false);
    // The flag is shared by this connection and every copy of `tell`, so it lives on the heap and
    // outlives this call.
    QObject::connect(&dialog, &QDialog::rejected, context, [cancelled] { *cancelled = true; });
    const QPointer<QWidget> shown(&dialog);
    // If the dialog is destroyed before the queued call runs, `shown` is null and the box appears
    // over the owner instead.
    const auto tell = [&prompts, shown, owner, cancelled](const QString& message) {
        if (!*cancelled)
            prompts.Tell(shown ? shown.data() : owner, PromptIcon::Warning, message);
    };
    for (DecimalSpinBox* field : dialog.findChildren<DecimalSpinBox*>())
        QObject::connect(field, &DecimalSpinBox::Refused, context, tell, Qt::QueuedConnection);
    for (WholeSpinBox* field : dialog.findChildren<WholeSpinBox*>())
        QObject::connect(field, &WholeSpinBox::Refused, context, tell, Qt::QueuedConnection);
    for (WholeComboBox* field : dialog.findChildren<WholeComboBox*>())
        QObject::connect(field, &WholeComboBox::Refused, context, tell, Qt::QueuedConnection);
}

bool NumbersTaken(QWidget& dialog) {
    const std::vector<NumberField*> fields = NumberFields(dialog);
    // The first pass only checks, so on any refusal no field takes its text and no value changes
    // partly.
    const bool refused = std::any_of(fields.begin(), fields.end(), [](const NumberField* field) {
        return field->JustRefused() || field->HoldsRefusedText();
    });
    if (!refused) {
        for (NumberField* field : fields)
            field->TakeText();
        return true;
    }
    // Fields still showing a refused text take it now, which brings back their old value and tells
    // the refusal.
    for (NumberField* field : fields)
        if (field->HoldsRefusedText())
            field->TakeText();
    return false;
}

void AcceptTakingNumbers(QDialog& dialog) {
    if (NumbersTaken(dialog))
        dialog.accept();
}
