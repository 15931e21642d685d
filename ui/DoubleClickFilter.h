#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs `onDoubleClick` on any double click of the watched widget, wherever it falls (a list's
// viewport: also below its last line), and swallows the click. Owned by the watched widget.
class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QWidget& watched, std::function<void()> onDoubleClick);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_onDoubleClick;
};
