#include "ui/dialogs/NumberField.h"

#include <QFocusEvent>
#include <QMetaObject>

bool NumberField::TakeText() {
    if (!m_justRefused)
        Interpret();
    return !m_justRefused;
}

void NumberField::MarkRefused(QObject& self) {
    m_justRefused = true;
    // Gone once the events posted now are delivered: a release read in one go with the press that
    // moved the focus still finds it, and by the time it is gone the box that tells the refusal,
    // posted before, is up.
    QMetaObject::invokeMethod(
        &self, [this] { m_justRefused = false; }, Qt::QueuedConnection);
}

bool IsLeaving(const QFocusEvent& event) {
    return event.reason() != Qt::PopupFocusReason && event.reason() != Qt::ActiveWindowFocusReason;
}
