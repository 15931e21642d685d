#pragma once

#include <QApplication>

// The product name: the main window's caption and the application's display name.
inline constexpr char kProductName[] = "Kelvo";

// Qt's own Russian texts, for the dialogs and buttons that Qt draws itself (colour, file, print
// and page dialogs, standard buttons), from the system's Qt translations (Debian's
// qt6-translations-l10n). The program speaks Russian whatever the system's locale. Texts that the
// program sets on a button stay as set. False when the translations are not installed: those
// dialogs then speak English.
bool InstallQtTranslations();

// The application object. An exception that escapes an event handler or a slot without a
// guarded() wrapper ends here instead of ending the program: it becomes a log line of kind 4
// (HandleCurrentException), without a box, and the event counts as not handled. It installs the
// program's fonts, style and Qt's Russian texts.
class TKelvoApplication : public QApplication {
    Q_OBJECT
public:
    TKelvoApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
