// The real boxes of the program's prompts, shown modally as the program shows them and answered
// from inside their loop as a person would answer them.
#include "ui/Prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>

namespace {

// Runs `script` on the box that the prompt opens, from the box's own loop; a box the script
// leaves open is rejected after 10 s so that the test cannot hang.
bool AskWith(const std::function<void(QMessageBox&)>& script) {
    QTimer::singleShot(0, [script] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QPointer<QMessageBox> guard(box);
            QTimer::singleShot(10000, box, [guard] {
                if (guard)
                    guard->reject();
            });
            script(*box);
        }
    });
    WidgetPrompts prompts;
    return prompts.Ask(nullptr, PromptIcon::Warning,
                       QStringLiteral("Результаты измерений не сохранены в архивном файле!\n\n") +
                           QString(38, ' ') + QStringLiteral("Сохранить?"));
}

} // namespace

class TestPrompts : public QObject {
    Q_OBJECT
private slots:
    void onlyYesOrNoAnswersTheQuestion_data();
    void onlyYesOrNoAnswersTheQuestion();
};

enum class Then { Yes, No, SystemClose };
Q_DECLARE_METATYPE(Then)

void TestPrompts::onlyYesOrNoAnswersTheQuestion_data() {
    QTest::addColumn<bool>("fromTitleBar"); // else Escape
    QTest::addColumn<Then>("then");
    QTest::newRow("Escape, then Yes") << false << Then::Yes;
    QTest::newRow("Escape, then No") << false << Then::No;
    QTest::newRow("close box, then Yes") << true << Then::Yes;
    // The close that the system asks for cancels a box in its way (reject()): no Yes.
    QTest::newRow("Escape, then the system's close") << false << Then::SystemClose;
}

// Escape, or the window's close box as the window manager sends it, leaves the question open; the
// answer is what comes afterwards.
void TestPrompts::onlyYesOrNoAnswersTheQuestion() {
    QFETCH(bool, fromTitleBar);
    QFETCH(Then, then);
    bool shownAfter = false;
    const bool answer = AskWith([&](QMessageBox& box) {
        QPointer<QMessageBox> guard(&box);
        if (fromTitleBar)
            box.windowHandle()->close();
        else
            QTest::keyClick(&box, Qt::Key_Escape);
        QApplication::processEvents();
        shownAfter = guard && guard->isVisible();
        if (!shownAfter)
            return;
        if (then == Then::SystemClose)
            guard->reject();
        else
            guard->button(then == Then::Yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    QVERIFY(shownAfter);
    QCOMPARE(answer, then == Then::Yes);
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestPrompts)
#include "test_prompts.moc"
