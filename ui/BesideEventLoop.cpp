#include "ui/BesideEventLoop.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <system_error>
#include <thread>

namespace {

// Holds back the close events of one window while it lives.
class CloseHolder : public QObject {
public:
    explicit CloseHolder(QWidget& window) : m_window(&window) { window.installEventFilter(this); }
    ~CloseHolder() override {
        if (m_window)
            m_window->removeEventFilter(this);
    }
    CloseHolder(const CloseHolder&) = delete;
    CloseHolder& operator=(const CloseHolder&) = delete;

    bool Held() const { return m_held; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Close) {
            m_held = true;
            event->ignore();
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    bool m_held = false;
};

} // namespace

void RunBesideEventLoop(QWidget& window, const std::function<void()>& work) {
    std::exception_ptr error;
    bool held = false;
    {
        CloseHolder holder(window);
        QEventLoop loop;
        std::thread worker;
        try {
            worker = std::thread([&] {
                try {
                    work();
                } catch (...) {
                    error = std::current_exception();
                }
                // Queued: the loop may not have started yet, and quits once it runs.
                QMetaObject::invokeMethod(
                    &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
            });
        } catch (const std::system_error&) {
            // No thread to be had (the system's limit on processes or memory): the work runs
            // here and the window waits for it, rather than a save being lost. No event is
            // served meanwhile, so no close is held back.
            work();
            return;
        }
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker.join();
        held = holder.Held();
    }
    if (held) {
        QPointer<QWidget> target(&window);
        QTimer::singleShot(0, &window, [target] {
            if (target)
                target->close();
        });
    }
    if (error)
        std::rethrow_exception(error);
}
