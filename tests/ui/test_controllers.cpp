// The controllers dialog through its controls, with commands that record what is sent and play
// answers and errors.
#include "ui/dialogs/FControllers.h"

#include "exchange/ExchangeErrors.h"
#include "model/DateTimeQt.h"
#include "model/base/DateTime.h"
#include "model/log/Log.h"

#include "PostedLines.h"
#include "UiFixture.h"
#include "exchange/RControl.h"
#include "model/base/SystemClose.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QtTest>

#include <deque>

namespace {

// Turns bytes into upper-case hex pairs separated by spaces, so {0x4C, 0x01} gives "4C 01" and
// recorded commands can be compared as plain strings.
QString Hex(const DynByteArray& bytes) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
            .toHex(' ')
            .toUpper());
}

// Records every command as one line; read answers come from a queue, and the command numbered
// `failAt` (from 0) raises instead of answering.
class FakeService final : public ControllerService {
public:
    // Holds one line per command, in call order. Note appends the line before it checks FailAt, so
    // the command that throws is still recorded.
    QStringList Sent;
    // ReadControllerParam takes answers from the front of this queue. Once the queue is empty,
    // each further read gets an empty array.
    std::deque<DynByteArray> Answers;
    // This is a zero-based index into Sent. After an append, Sent.size() - 1 is at least 0, so the
    // default -1 never matches and no command throws.
    int FailAt = -1;
    // ReadControllerID returns this value. TimeAndAddress expects it as the old address in "addr
    // 42 -> 9".
    std::uint8_t Id = 42;
    // ReadControllerTime returns this value. Zero shows in the pickers as 1899-12-30 00:00, as
    // TimeAndAddress checks.
    TDateTime Time = 0;

    std::uint8_t ReadControllerID() override {
        Note(QStringLiteral("id"));
        return Id;
    }
    std::uint8_t SetControllerAddress(std::uint8_t addr, std::uint8_t newAddr) override {
        Note(QStringLiteral("addr %1 -> %2").arg(addr).arg(newAddr));
        return newAddr;
    }
    TDateTime ReadControllerTime(std::uint8_t addr) override {
        Note(QStringLiteral("time? %1").arg(addr));
        return Time;
    }
    void SetControllerTime(std::uint8_t addr, TDateTime time) override {
        // Writes the time with six decimals, the same format the tests use for EncodeDateTime
        // values, so equal instants give equal strings.
        Note(QStringLiteral("time %1 %2").arg(addr).arg(time, 0, 'f', 6));
    }
    void ClearMeasArchive(std::uint8_t addr, std::uint16_t timeOutSec) override {
        Note(QStringLiteral("clear %1 %2").arg(addr).arg(timeOutSec));
    }
    // The request is noted before the queue is touched. If this read is the failing one, it throws
    // before popping, and its answer stays queued.
    DynByteArray ReadControllerParam(std::uint8_t addr, const DynByteArray& block) override {
        Note(QStringLiteral("read %1: %2").arg(addr).arg(Hex(block)));
        DynByteArray answer;
        if (!Answers.empty()) {
            answer = Answers.front();
            Answers.pop_front();
        }
        return answer;
    }
    void SetControllerParam(std::uint8_t addr, const DynByteArray& block) override {
        Note(QStringLiteral("write %1: %2").arg(addr).arg(Hex(block)));
    }

private:
    // The throw comes after the append. With FailAt = 3, the fourth command shows in Sent and then
    // raises ENoReply, whose text the dialog posts as an error line.
    void Note(const QString& line) {
        Sent << line;
        if (Sent.size() - 1 == FailAt)
            throw ENoReply("Нет ответа");
    }
};

// Delivers a focus-in event straight to the field, with no need to show the window. The dialog's
// focus handling then picks the current parameter as though the operator had tabbed in.
void Focus(QWidget& field) {
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&field, &in);
}

// The time-out of every exchange the commands run; nothing reaches a port, and each request
// comes back as its own answer.
class RecordedExchanges {
public:
    // Installs the recording routine for this object's lifetime and keeps the previous routine.
    // The destructor puts it back, and copying is deleted so it is put back only once.
    RecordedExchanges() {
        m_previous =
            SetExchangeRoutineForTesting([this](IPortIO&, DynByteArray&, std::uint32_t timeOutMs) {
                TimeOuts.push_back(timeOutMs);
            });
    }
    ~RecordedExchanges() { SetExchangeRoutineForTesting(m_previous); }
    RecordedExchanges(const RecordedExchanges&) = delete;
    RecordedExchanges& operator=(const RecordedExchanges&) = delete;

    std::vector<std::uint32_t> TimeOuts;

private:
    ExchangeRoutine m_previous;
};

} // namespace

// Before each test, init gives a fresh FakeService, a new dialog and a fixed clock. The
// confirmation callback counts each question in m_asked and answers with m_answerYes.
class TestControllers : public QObject {
    Q_OBJECT

    FakeService m_service;
    // The callback reads this at each question, so a test can change the answer between two
    // clicks, as TimeAndAddress does.
    bool m_answerYes = true;
    std::unique_ptr<TfmControllers> m_dialog;
    int m_asked = 0;

private slots:
    void init() {
        // The service is reset before the new dialog is built on it, so no answers, FailAt or Sent
        // lines carry over from the previous test.
        m_service = FakeService{};
        m_asked = 0;
        m_dialog = std::make_unique<TfmControllers>(m_service, [this](QWidget&, const QString&) {
            ++m_asked;
            return m_answerYes;
        });
        // "Установить время" answered Yes sends this fixed instant, and TimeAndAddress compares
        // against it.
        SetClockForTesting([] { return EncodeDateTime(2026, 12, 14, 10, 30, 0, 0); });
    }
    void cleanup() {
        // The dialog is destroyed before the clock and the system close are reset.
        m_dialog.reset();
        SetClockForTesting({});
        ResetSystemCloseForTesting(); // a close the test began ends with it
    }

    void SettingsRoundTrip() {
        Parameters params;
        params.ControllerMode = 7;
        params.PauseOn = 1000;
        params.ArchSilosPerRequest = 7;
        params.ArchClearTimeout = 300;
        params.PollsPerMeasure = 3;
        m_dialog->SetSettings(ControllerSettings::From(params));
        // ControllerMode 7 selects page 0, and StoreTo then writes 0. The page shown, not the
        // stored number, decides the mode.
        QCOMPARE(m_dialog->PageControl->currentIndex(), 0);
        // The field shows 5 rather than the 7 given, and StoreTo writes that 5 back, while
        // ArchClearTimeout and PollsPerMeasure pass through unchanged.
        QCOMPARE(m_dialog->edMaxGet->value(), 5);
        Parameters out = params;
        m_dialog->Settings().StoreTo(out);
        QCOMPARE(out.ControllerMode, 0);
        QCOMPARE(int(out.ArchSilosPerRequest), 5);
        QCOMPARE(int(out.ArchClearTimeout), 300);
        QCOMPARE(out.PollsPerMeasure, 3);
        m_dialog->PageControl->setCurrentIndex(1);
        m_dialog->Settings().StoreTo(out);
        QCOMPARE(out.ControllerMode, 1);
    }

    void AllParametersStopAtFailure() {
        m_dialog->edAddr->setValue(3);
        m_service.Answers = {{0x4C, 0x01, 0x11}, {0x2C, 0x01, 0x64}, {0x2D, 0x01, 0xE8, 0x03}};
        // The three queued answers fill the three fields checked below. The fourth read, index 3,
        // throws, and that error ends the sequence after four reads.
        m_service.FailAt = 3;
        PostedLines lines;
        m_dialog->BitBtn7->click();
        QCOMPARE(lines.OfKind(lkError), std::vector<std::string>{"Нет ответа"});
        QCOMPARE(m_service.Sent, (QStringList{"read 3: 4C 01 00 00 00", "read 3: 2C 01 00 00 00",
                                              "read 3: 2D 01 00 00 00", "read 3: 2E 01 00 00 00"}));
        QCOMPARE(m_dialog->ed332_2->value(), 17);
        QCOMPARE(m_dialog->ed300->value(), 100);
        QCOMPARE(m_dialog->ed301->value(), 1000);
    }

    void ShortAnswerKeepsFields() {
        m_dialog->ed304_1->setValue(5);
        m_dialog->ed304_2->setValue(3);
        m_service.Answers = {{0x30, 0x01, 0x07, 0x00}};
        PostedLines lines;
        // Focus on ed304_2 makes acRead read parameter 304. The first, four-byte answer is too
        // short, so both fields keep 5 and 3.
        Focus(*m_dialog->ed304_2);
        m_dialog->acRead->trigger();
        QCOMPARE(lines.OfKind(lkError),
                 std::vector<std::string>{"Неполный ответ на команду \"Считать параметр 304\""});
        QCOMPARE(m_dialog->ed304_1->value(), 5);
        QCOMPARE(m_dialog->ed304_2->value(), 3);
        // The six-byte answer sets the fields to 7 and 1, so K becomes 7 / 1 = 7.0.
        m_service.Answers = {{0x30, 0x01, 0x07, 0x00, 0x00, 0x00}};
        m_dialog->acRead->trigger();
        QCOMPARE(m_dialog->ed304_2->value(), 1);
        QCOMPARE(m_dialog->edK->value(), 7.0);
    }

    void WriteAllOrder() {
        m_dialog->ed305[2]->setValue(-5);
        m_dialog->BitBtn8->click();
        // Writing all sends twelve commands. The -5 set in ed305[2] appears in the ninth write
        // (index 8).
        QCOMPARE(m_service.Sent.size(), 12);
        QCOMPARE(m_service.Sent.first(), QStringLiteral("write 0: 57 4C 01 00 00 00"));
        QCOMPARE(m_service.Sent.at(8), QStringLiteral("write 0: 57 31 01 03 00 FB"));
        QCOMPARE(m_service.Sent.last(), QStringLiteral("write 0: 57 31 01 06 00 00"));
    }

    void Captions() {
        // The action's caption breaks lines with \r, the button's with \n. With no parameter field
        // focused, the caption has no name and btRead is disabled.
        QCOMPARE(m_dialog->acRead->text(), QStringLiteral("Cчитать параметр\r"));
        QVERIFY(!m_dialog->btRead->isEnabled());
        Focus(*m_dialog->ed303);
        QCOMPARE(m_dialog->acRead->text(),
                 QStringLiteral("Cчитать параметр\r\"Сопротивление измерительного\rшунта\""));
        QCOMPARE(m_dialog->btWrite->text(),
                 QStringLiteral("Записать параметр\n\"Сопротивление измерительного\nшунта\""));
        QVERIFY(m_dialog->acWrite->isEnabled());
        Focus(*m_dialog->ed305[3]);
        // Focus on the fourth ed305 field gives CurrentParam 3054. K or a button gives -1, which
        // disables reading and writing.
        QCOMPARE(m_dialog->CurrentParam(), 3054);
        Focus(*m_dialog->edK);
        QCOMPARE(m_dialog->CurrentParam(), -1);
        QVERIFY(!m_dialog->acRead->isEnabled());
        Focus(*m_dialog->BitBtn7);
        QCOMPARE(m_dialog->CurrentParam(), -1);
        QVERIFY(!m_dialog->acWrite->isEnabled());
    }

    void TimeAndAddress() {
        m_dialog->edAddr->setValue(5);
        m_answerYes = true;
        // Answered Yes, the fixed clock's instant is sent. Answered No, the pickers' values
        // (2004-09-02 17:04:58) are sent instead. Both clicks send a command.
        m_dialog->BitBtn5->click();
        m_answerYes = false;
        m_dialog->BitBtn5->click();
        const TDateTime now = EncodeDateTime(2026, 12, 14, 10, 30, 0, 0);
        const TDateTime pickers = EncodeDateTime(2004, 9, 2, 17, 4, 58, 0);
        QCOMPARE(m_service.Sent,
                 (QStringList{QStringLiteral("time 5 %1").arg(now, 0, 'f', 6),
                              QStringLiteral("time 5 %1").arg(pickers, 0, 'f', 6)}));
        m_service.Sent.clear();
        m_dialog->BitBtn4->click();
        QCOMPARE(m_dialog->edDate->date(), QDate(1899, 12, 30));
        QCOMPARE(m_dialog->edTime->time(), QTime(0, 0));
        m_dialog->edAddr->setValue(9);
        // Reads the controller's ID (42), then moves it to the address field's 9. The field keeps
        // 9 afterwards.
        m_dialog->BitBtn3->click();
        QCOMPARE(m_service.Sent, (QStringList{"time? 5", "id", "addr 42 -> 9"}));
        QCOMPARE(m_dialog->edAddr->value(), 9);
    }

    void KField() {
        m_dialog->edK->setValue(3.1416);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(m_dialog->edK, &out);
        // Leaving K at 3.1416 stores 355/113 (about 3.14159). K still shows 3.1416, and no busy
        // cursor is left overridden.
        QCOMPARE(m_dialog->ed304_1->value(), 355);
        QCOMPARE(m_dialog->ed304_2->value(), 113);
        QCOMPARE(m_dialog->edK->value(), 3.1416);
        QVERIFY(!QApplication::overrideCursor());
    }

    // Entering one parameter field after another changes the two command buttons' captions (up
    // to three lines); no field moves and the dialog keeps its width.
    void NothingMovesWhenFocusMoves() {
        // Page 1 is shown and the window exposed, so each field has real geometry to compare.
        m_dialog->PageControl->setCurrentIndex(1);
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        QList<QWidget*> fields{m_dialog->ed332_1, m_dialog->ed332_2, m_dialog->ed300,
                               m_dialog->ed301,   m_dialog->ed302,   m_dialog->ed303,
                               m_dialog->ed304_1, m_dialog->ed304_2, m_dialog->edK,
                               m_dialog->btWrite, m_dialog->btRead,  m_dialog->BitBtn7,
                               m_dialog->BitBtn8, m_dialog->edAddr,  m_dialog->edClrTO};
        for (QSpinBox* field : m_dialog->ed305)
            fields << field;
        const auto geometry = [&] {
            QList<QRect> rects;
            for (QWidget* field : fields)
                rects << QRect(field->mapTo(m_dialog.get(), QPoint()), field->size());
            return rects;
        };
        const QSize dialogSize = m_dialog->size();
        const QList<QRect> before = geometry();
        QStringList captions;
        for (QWidget* field : fields) {
            // Buttons are only in the list for the geometry check; focus is moved through the
            // other fields.
            if (qobject_cast<QPushButton*>(field))
                continue;
            field->setFocus();
            QCoreApplication::processEvents();
            // Posted events and pending layout requests run here, so a relayout caused by a longer
            // caption already shows in geometry() below.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            captions << m_dialog->btWrite->text();
            QCOMPARE(geometry(), before);
            QCOMPARE(m_dialog->size(), dialogSize);
        }
        // The captions did change, among them the three-line ones.
        QVERIFY(captions.contains(
            QStringLiteral("Записать параметр\n\"Сопротивление измерительного\nшунта\"")));
        QVERIFY(captions.contains(QStringLiteral("Записать параметр\n\"Адрес порта\"")));
    }

    // K typed with a decimal comma or point, under either system locale, pasted in one edit or
    // typed key by key: the fraction that the write command would send. A text that is no number
    // leaves the fraction as it was (7/2) and is told to the operator.
    void KTyped_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("p");
        QTest::addColumn<int>("q");
        // Every case starts from 7/2, so 7/2 expected means the text was refused: "1,234,5",
        // "3,14,16", "abc" and the empty text. "0,5" gives 1/2 and "1,25" gives 5/4.
        const std::tuple<const char*, int, int> cases[] = {
            {"3,1416", 355, 113}, {"3.1416", 355, 113}, {"0,5", 1, 2},     {"0.5", 1, 2},
            {"1,25", 5, 4},       {"2", 2, 1},          {"1,234,5", 7, 2}, {"3,14,16", 7, 2},
            {"abc", 7, 2},        {"", 7, 2},
        };
        // Each case runs under both locales and both ways of input, giving 2 × 2 × 10 = 40 rows,
        // plus the four rows below.
        for (const char* lang : {"C", "ru_RU"})
            for (const bool keys : {false, true})
                for (const auto& [text, p, q] : cases)
                    QTest::addRow("%s, %s: \"%s\"", lang, keys ? "keys" : "paste", text)
                        << lang << keys << text << p << q;
        // A space typed key by key is dropped as it is typed: the text reads 1234,5.
        for (const char* lang : {"C", "ru_RU"}) {
            QTest::addRow("%s, paste: \"1 234,5\"", lang) << lang << false << "1 234,5" << 7 << 2;
            // Typed key by key, the space is dropped, so 1234,5 becomes 2469/2. Pasted, the whole
            // text is refused.
            QTest::addRow("%s, keys: \"1 234,5\"", lang) << lang << true << "1 234,5" << 2469 << 2;
        }
    }
    void KTyped() {
        QFETCH(QString, lang);
        QFETCH(bool, keys);
        QFETCH(QString, text);
        QFETCH(int, p);
        QFETCH(int, q);
        // The system's locale as the widgets made afterwards take it.
        QLocale::setDefault(QLocale(lang));
        TfmControllers dialog(m_service, [](QWidget&, const QString&) { return true; });
        QLocale::setDefault(QLocale::c());
        dialog.ed304_1->setValue(7);
        dialog.ed304_2->setValue(2);
        auto* edit = dialog.edK->findChild<QLineEdit*>();
        QVERIFY(edit);
        // The spy counts Refused signals. Exactly one is expected for the rows that stay at 7/2,
        // and none for the others.
        QSignalSpy refused(dialog.edK, SIGNAL(Refused(QString)));
        edit->selectAll();
        if (keys) {
            // The selected text is cleared with Backspace before the case's keys are typed. Paste
            // instead replaces the selection in one edit.
            QTest::keyClick(dialog.edK, Qt::Key_Backspace);
            QTest::keyClicks(dialog.edK, text);
        } else {
            edit->insert(text);
        }
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(dialog.edK, &out);
        QCOMPARE(dialog.ed304_1->value(), p);
        QCOMPARE(dialog.ed304_2->value(), q);
        QCOMPARE(refused.size(), p == 7 && q == 2 ? 1 : 0);
    }

    // The settings reach Params only through "Сохранить"; a service command sent meanwhile stays
    // sent either way.
    void MainWindowStoresOnlyOnSave_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("Сохранить") << true;
        QTest::newRow("close box") << false;
    }
    void MainWindowStoresOnlyOnSave() {
        QFETCH(bool, save);
        fixture::ClearProgramFolder();
        // The cleared folder and defaults give known starting values. In the close-box row the
        // checks below rely on them: mode 0, PauseOn 1000 and ArchClearTimeout 10.
        Params.SetDefaults();
        RecordedExchanges exchanges;
        PostedLines lines;
        PlainMain window;
        // The script runs while the dialog is modal. The archive clear goes out before Save or the
        // close box, so it is recorded in both rows.
        window.Script().dialogs.push_back([save](QDialog& shown) {
            auto& dialog = dynamic_cast<TfmControllers&>(shown);
            dialog.PageControl->setCurrentIndex(1);
            dialog.edPauseOn->setValue(1234);
            dialog.edClrTO->setValue(300);
            dialog.BitBtn6->click();
            if (save)
                dialog.JvBitBtn1->click();
            else
                dialog.close();
            return dialog.result();
        });
        window.acControllersExecute();
        QVERIFY(window.Script().unexpected.isEmpty());
        QVERIFY(lines.OfKind(lkError).empty());
        // One exchange with 300 × 1000 = 300000 ms, taken from the field's 300 seconds, even when
        // the settings are not saved.
        QCOMPARE(exchanges.TimeOuts, std::vector<std::uint32_t>{300000});
        QCOMPARE(Params.ControllerMode, save ? 1 : 0);
        QCOMPARE(int(Params.PauseOn), save ? 1234 : 1000);
        QCOMPARE(int(Params.ArchClearTimeout), save ? 300 : 10);
    }

    // "Установить время" asks with the question icon; the dialog sends after either answer. When
    // the system's close ends the question it answers nothing, and the controller's time is set
    // neither to the computer's nor to the boxes': not even the command's title is logged.
    void MainWindowTimeQuestion_data() {
        QTest::addColumn<bool>("systemClose");
        QTest::newRow("answered No") << false;
        QTest::newRow("ended by the system's close") << true;
    }
    void MainWindowTimeQuestion() {
        QFETCH(bool, systemClose);
        fixture::ClearProgramFolder();
        Params.SetDefaults();
        RecordedExchanges exchanges;
        PostedLines lines;
        PlainMain window;
        // In this row the close is requested while the question box is modal. In the other row the
        // scripted answer is No.
        if (systemClose)
            window.Script().whileModal = [&window] { window.RequestClose(); };
        else
            window.Script().answers = {false};
        window.Script().dialogs.push_back([](QDialog& shown) {
            dynamic_cast<TfmControllers&>(shown).BitBtn5->click();
            return int(QDialog::Rejected);
        });
        window.acControllersExecute();
        QVERIFY(window.Script().unexpected.isEmpty());
        QCOMPARE(window.Script().boxes.size(), std::size_t(1));
        QCOMPARE(window.Script().boxes[0].icon, PromptIcon::Question);
        QCOMPARE(window.Script().boxes[0].text,
                 QStringLiteral("Установить текущее время компьютера?"));
        // Answered No, one exchange sends the pickers' time. Ended by the close, nothing is
        // exchanged.
        QCOMPARE(exchanges.TimeOuts.size(), std::size_t(systemClose ? 0 : 1));
        QVERIFY(lines.OfKind(lkError).empty());
        if (systemClose)
            QVERIFY(lines.Take().empty());
    }

    // "Очистить архив" passes the field's seconds whole and asks nothing first.
    void ClearArchiveTimeOut_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("sent");
        QTest::newRow("default") << 10 << "clear 5 10";
        QTest::newRow("above a byte") << 300 << "clear 5 300";
        // 65535 is the largest value ArchClearTimeout's 16-bit type holds, and it is sent whole.
        QTest::newRow("16-bit top") << 65535 << "clear 5 65535";
        QTest::newRow("zero") << 0 << "clear 5 0";
    }
    void ClearArchiveTimeOut() {
        QFETCH(int, stored);
        QFETCH(QString, sent);
        Parameters params;
        params.ArchAddress = 5;
        params.ArchClearTimeout = std::uint16_t(stored);
        m_dialog->SetSettings(ControllerSettings::From(params));
        m_dialog->BitBtn6->click();
        QCOMPARE(m_service.Sent, QStringList{sent});
        // Clearing the archive never calls the confirmation callback.
        QCOMPARE(m_asked, 0);
    }

    // While the denominator is typed, K stays as it was; once the field is left, K is the
    // fraction of the two fields as they stand: a 0 or a refused text leaves the denominator as it
    // was.
    void DenominatorTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("left");
        // Starting from 7/3, shown as 2,3333, a 0, "00" or refused "0,5" keeps the denominator 3.
        // 7/4 gives 1.75 and 7/40 gives 0.175.
        QTest::newRow("0") << "0" << 2.3333;
        QTest::newRow("00") << "00" << 2.3333;
        QTest::newRow("0,5") << "0,5" << 2.3333;
        QTest::newRow("4") << "4" << 1.75;
        QTest::newRow("40") << "40" << 0.175;
    }
    void DenominatorTyped() {
        QFETCH(QString, typed);
        QFETCH(double, left);
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        m_dialog->PageControl->setCurrentIndex(1);
        m_dialog->ed304_1->setValue(7);
        m_dialog->ed304_2->setValue(3);
        m_dialog->ed304_2->setFocus();
        m_dialog->ed304_2->selectAll();
        QTest::keyClicks(m_dialog->ed304_2, typed);
        // While the denominator is typed, K's text stays at 2,3333. It changes only after Tab
        // leaves the field.
        QCOMPARE(m_dialog->edK->text(), QStringLiteral("2,3333"));
        QTest::keyClick(m_dialog->ed304_2, Qt::Key_Tab);
        QCOMPARE(m_dialog->edK->value(), left);
    }

    // The dialog comes back where and as large as it was closed.
    void PlacementKept() {
        fixture::ClearProgramFolder();
        // A rectangle at (130, 70), 40 pixels wider and 20 taller than the default size, so the
        // restored placement differs from a fresh one.
        const QRect closedAt(QPoint(130, 70), m_dialog->size() + QSize(40, 20));
        {
            TfmControllers first(m_service, [](QWidget&, const QString&) { return true; });
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            first.move(closedAt.topLeft());
            first.resize(closedAt.size());
            // The placement saved when first closes is read by second on construction. The folder
            // is cleared before and after so no other test finds it.
            first.reject();
        }
        TfmControllers second(m_service, [](QWidget&, const QString&) { return true; });
        QCOMPARE(second.pos(), closedAt.topLeft());
        QCOMPARE(second.size(), closedAt.size());
        fixture::ClearProgramFolder();
    }
};

QTEST_MAIN(TestControllers)
#include "test_controllers.moc"
