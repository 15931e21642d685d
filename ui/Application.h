#pragma once

#include <QApplication>

// The product name: the main window's caption and the application's display name.
inline constexpr char kProductName[] = "Kelvo";

// The application object. An exception that escapes an event handler or a slot without a
// guarded() wrapper ends here instead of ending the program: it becomes a log line of kind 4
// (HandleCurrentException), without a box, and the event counts as not handled.
class TKelvoApplication : public QApplication {
    Q_OBJECT
public:
    TKelvoApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
