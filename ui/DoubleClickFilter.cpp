/*
 * An event filter, parented to the widget it watches, turns double clicks into a callback.
 */
#include "ui/DoubleClickFilter.h"

#include <QEvent>
#include <QWidget>

DoubleClickFilter::DoubleClickFilter(QWidget& watched, std::function<void()> onDoubleClick)
    : QObject(&watched), m_onDoubleClick(std::move(onDoubleClick)) {
    watched.installEventFilter(this);
}

bool DoubleClickFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        m_onDoubleClick();
        // True keeps the widget itself from handling the double click.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
