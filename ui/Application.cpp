#include "ui/Application.h"

#include "ui/Fonts.h"
#include "ui/Guarded.h"
#include "ui/ProgramStyle.h"
#include "ui/dialogs/DecimalSpinBox.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    // qtbase holds every text of the widgets and print dialogs the program uses.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

TKelvoApplication::TKelvoApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InstallFontSubstitutions();
    InstallProgramStyle();
    InstallQtTranslations();
    // Every number field and date picker the same whatever the system's locale.
    QLocale::setDefault(NumberLocale());
}

bool TKelvoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}
