// Errors that no command handles: a guarded slot and the application object both turn them into
// one log line of kind 4, without a box; a SilentAbort passes without a line.
#include "PostedLines.h"
#include "ui/Application.h"
#include "ui/Guarded.h"

#include <QAction>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

namespace {

// Raises from its event handler, as a window's handler may.
class Throwing : public QObject {
public:
    // When set, the handler throws SilentAbort, which must pass without any log line; otherwise it
    // throws an Exception whose text must become the single error line.
    bool silent = false;

    // Only a QEvent::User raises; every other event goes on to QObject::event, so the object's own
    // creation and destruction events are handled as usual.
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (silent)
            throw SilentAbort();
        throw Exception("Ошибка в обработчике");
    }
};

} // namespace

class TestAppErrors : public QObject {
    Q_OBJECT
private slots:
    void throwingSlotGivesOneLine_data();
    void throwingSlotGivesOneLine();
    void eventHandlerErrorReachesTheApplication();
    void errorInAQueuedCall();
};

void TestAppErrors::throwingSlotGivesOneLine_data() {
    QTest::addColumn<bool>("silent");
    QTest::newRow("error") << false;
    QTest::newRow("silent abort") << true;
}

// The guarded wrapper stops the throw inside the slot, so trigger() returns and the body has run
// exactly once. An Exception leaves one lkError line with its text, a SilentAbort leaves none, and
// in neither case is a modal box left open.
void TestAppErrors::throwingSlotGivesOneLine() {
    QFETCH(bool, silent);
    PostedLines lines;
    QAction action;
    int runs = 0;
    connect(&action, &QAction::triggered, this, guarded([&](bool) {
        ++runs;
        if (silent)
            throw SilentAbort();
        throw Exception("Нет связи");
    }));
    action.trigger();
    QCOMPARE(runs, 1);
    const auto expected = silent ? std::vector<std::pair<int, std::string>>{}
                                 : std::vector<std::pair<int, std::string>>{{lkError, "Нет связи"}};
    QCOMPARE(lines.Take(), expected);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestAppErrors::eventHandlerErrorReachesTheApplication() {
    PostedLines lines;
    Throwing target;
    QEvent event(QEvent::User);
    // The test expects sendEvent to return false with the handler's text as the single error line,
    // not the exception leaving sendEvent.
    QVERIFY(!QCoreApplication::sendEvent(&target, &event));
    QCOMPARE(lines.Take(),
             (std::vector<std::pair<int, std::string>>{{lkError, "Ошибка в обработчике"}}));
    // The same event object is sent again; this time the silent abort must post nothing.
    target.silent = true;
    QCoreApplication::sendEvent(&target, &event);
    QVERIFY(lines.Take().empty());
}

void TestAppErrors::errorInAQueuedCall() {
    PostedLines lines;
    bool ran = false;
    // The lambda is not wrapped by guarded, so its error line can only come from the application
    // object. QTRY_VERIFY spins the event loop until the timer has fired.
    QTimer::singleShot(0, this, [&] {
        ran = true;
        throw Exception("Отложенная ошибка");
    });
    QTRY_VERIFY(ran);
    QCOMPARE(lines.OfKind(lkError), std::vector<std::string>{"Отложенная ошибка"});
}

int main(int argc, char* argv[]) {
    // TKelvoApplication rather than a plain QApplication, because the application object's error
    // handling is what these tests check.
    TKelvoApplication app(argc, argv);
    TestAppErrors test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app_errors.moc"
