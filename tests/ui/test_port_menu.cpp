// The main window's serial port as the operator meets it: the two port menus, the status bar's
// panels and their double clicks, taking and losing the port, the line-parameter dialog, and the
// RS-485 and echo switches. Port 3 is a pseudo-terminal; other copies of the program are stood in
// for by a PortHandover of the test.
#include "UiFixture.h"

#include "exchange/CommPort.h"
#include "exchange/ExchangeErrors.h"
#include "exchange/window/FExchange.h"
#include "window/PollFixture.h"
#include "model/Parameters.h"
#include "ui/PortHandover.h"
#include "ui/dialogs/FParamCom.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The window answers the test's requests within this; it ends as soon as it has answered.
constexpr int kRoomyWaitMs = 5000;

class PortMain : public ScriptedMain {
public:
    using TfmMain::BuildPortMenu;
    using TfmMain::SetPortActive;
    using TfmMain::ShowDataFileName;

    void Login(bool admin) {
        State().Users.push_back(std::make_unique<TUser>("u", admin ? "1p" : "0p"));
        State().CurrentUser = State().Users.back().get();
        updateCommandStates();
    }
    void SetPorts(std::vector<int> ports) {
        SetPortListForTesting([ports](std::vector<int>& list) {
            list.insert(list.end(), ports.begin(), ports.end());
            return true;
        });
    }
    QStringList Captions(QMenu& menu) const {
        QStringList captions;
        for (QAction* item : menu.actions())
            captions << item->text();
        return captions;
    }
    QString Checked(QMenu& menu) const {
        for (QAction* item : menu.actions())
            if (item->isChecked())
                return item->text();
        return {};
    }
    QAction* Item(QMenu& menu, const QString& caption) const {
        for (QAction* item : menu.actions())
            if (item->text() == caption)
                return item;
        return nullptr;
    }
};

int PanelWidthFor(const PortMain& window, const QString& text) {
    return QFontMetrics(window.sBar->font()).horizontalAdvance(text) + 30;
}

// Sets the dialog's speed and accepts it.
ScriptedPrompts::DialogScript AcceptSpeed(const QString& baud) {
    return [=](QDialog& dialog) {
        auto& port = dynamic_cast<TfmParamCom&>(dialog);
        port.cbBaudRate->setEditText(baud);
        port.btOk->click();
        return port.result();
    };
}

} // namespace

Q_DECLARE_METATYPE(TPortParametrs)
Q_DECLARE_METATYPE(PortLineChoice)

class TestPortMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void portMenus_data();
    void portMenus();
    void menusKeepTheirOwnTicks();
    void panelsFollowThePort();
    void failedOpen();
    void deviceGoneDuringExchange();
    void chooseHeldNumber();
    void panelDoubleClicks();
    void paramComRefusals_data();
    void paramComRefusals();
    void paramComDialog_data();
    void paramComDialog();
    void rs485AndEcho();
    void hintHidesPanels();
    void dataFilePanel();
    void activationTakesThePortBack();
    void releaseDuringPoll();

private:
    QTemporaryDir m_sockets{QDir::tempPath() + "/kpm-XXXXXX"};
    int m_master = -1;
    int m_slave = -1;
    std::unique_ptr<PortMain> m_window;
};

void TestPortMenu::initTestCase() {
    QVERIFY(m_sockets.isValid());
    QFile::setPermissions(m_sockets.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("KELVO_HANDOVER_DIR", m_sockets.path().toLocal8Bit());
    qputenv("KELVO_PORT_1", "/nonexistent/ttyKelvo1");
    qputenv("KELVO_PORT_9", "/nonexistent/ttyKelvo9");
}

void TestPortMenu::init() {
    termios raw{};
    cfmakeraw(&raw);
    QCOMPARE(::openpty(&m_master, &m_slave, nullptr, &raw, nullptr), 0);
    qputenv("KELVO_PORT_3", ::ttyname(m_slave));
    Params.SetDefaults();
    m_window = std::make_unique<PortMain>();
    m_window->Port().SetNumber(3);
}

void TestPortMenu::cleanup() {
    if (m_window)
        QVERIFY2(m_window->Script().unexpected.isEmpty(),
                 qPrintable(m_window->Script().unexpected.join("; ")));
    m_window.reset();
    ::close(m_slave);
    ::close(m_master);
}

void TestPortMenu::portMenus_data() {
    QTest::addColumn<std::vector<int>>("ports");
    QTest::addColumn<int>("number");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("checked");

    QTest::newRow("3 and 1") << std::vector<int>{3, 1} << 3 << QStringList{"COM 1", "COM 3"}
                             << "COM 3";
    QTest::newRow("none ticked") << std::vector<int>{10, 2} << 3 << QStringList{"COM 2", "COM 10"}
                                 << QString();
    QTest::newRow("empty") << std::vector<int>{} << 3 << QStringList{} << QString();
    QTest::newRow("beyond a byte")
        << std::vector<int>{300, 255} << 255 << QStringList{"COM 255"} << "COM 255";
}

void TestPortMenu::portMenus() {
    QFETCH(std::vector<int>, ports);
    QFETCH(int, number);
    QFETCH(QStringList, captions);
    QFETCH(QString, checked);

    PortMain& w = *m_window;
    w.SetPorts(ports);
    w.Port().SetNumber(std::uint8_t(number));
    w.BuildPortMenu();
    w.pmPortPopup();
    for (QMenu* menu : {w.miPort, w.pmPort}) {
        QCOMPARE(w.Captions(*menu), captions);
        QCOMPARE(w.Checked(*menu), checked);
        for (const QAction* item : menu->actions())
            QVERIFY(!item->icon().isNull());
    }
    // Rebuilt, not appended to.
    w.pmPortPopup();
    QCOMPARE(w.Captions(*w.pmPort), captions);
}

void TestPortMenu::menusKeepTheirOwnTicks() {
    PortMain& w = *m_window;
    w.SetPorts({1, 3});
    w.BuildPortMenu();
    w.pmPortPopup();
    w.Item(*w.pmPort, "COM 1")->trigger();
    QCOMPARE(int(w.Port().Number()), 1);
    QCOMPARE(w.Checked(*w.pmPort), "COM 1");
    QCOMPARE(w.Checked(*w.miPort), "COM 3");
    // The popup's next opening ticks the number in use.
    w.pmPortPopup();
    QCOMPARE(w.Checked(*w.pmPort), "COM 1");
    w.Item(*w.miPort, "COM 3")->trigger();
    QCOMPARE(int(w.Port().Number()), 3);
    QCOMPARE(w.Checked(*w.pmPort), "COM 1");
    QVERIFY(w.Port().Enable());
}

void TestPortMenu::panelsFollowThePort() {
    PortMain& w = *m_window;
    QCOMPARE(w.sbPanels[0]->text(), "Port");
    QCOMPARE(w.sbPanels[1]->text(), "Speed");
    QCOMPARE(w.sbPanels[2]->text(), "Файл");

    w.SetPortActive(true);
    QVERIFY(w.Port().Enable());
    QCOMPARE(w.sbPanels[0]->text(), "COM3 - готов");
    QCOMPARE(w.sbPanels[0]->width(), PanelWidthFor(w, "COM3 - готов"));
    QCOMPARE(w.sbPanels[1]->text(), "Скорость - 9600");
    // The port's text stands whole beside the panel's picture.
    const QLabel& port = *w.sbPanels[0];
    QVERIFY(port.indent() > 0);
    QVERIFY(port.contentsRect().width() - port.indent() >=
            QFontMetrics(port.font()).horizontalAdvance(port.text()));

    w.Login(true);
    w.Script().dialogs.push_back(AcceptSpeed("19200"));
    w.acParamCom->trigger();
    QCOMPARE(w.Port().Param().BaudRate, 19200u);
    QCOMPARE(w.sbPanels[1]->text(), "Speed - 19200");
    QVERIFY(w.Script().boxes.empty());

    // Another copy takes port 3: this one lets it go, and says so with the state's own text.
    PortHandover other([](int) {});
    QVERIFY(other.Start(m_sockets.path()));
    QCOMPARE(other.Broadcast(3, kRoomyWaitMs).answered, 1);
    QVERIFY(!w.Port().Enable());
    QCOMPARE(w.sbPanels[0]->text(), "COM3 - неактивен");
    QCOMPARE(w.sbPanels[1]->text(), "Скорость - 19200");
    // A request for another number changes nothing.
    w.SetPortActive(true);
    QCOMPARE(other.Broadcast(4, kRoomyWaitMs).answered, 1);
    QVERIFY(w.Port().Enable());
}

void TestPortMenu::failedOpen() {
    PortMain& w = *m_window;
    w.Port().SetNumber(9);
    w.SetPortActive(true);
    QVERIFY(!w.Port().Enable());
    const QString text = "COM9 - " + QString::fromLocal8Bit(std::strerror(ENOENT));
    QCOMPARE(w.sbPanels[0]->text(), text);
    QCOMPARE(w.sbPanels[0]->width(), PanelWidthFor(w, text));
    QVERIFY(w.Script().boxes.empty());
    // The next attempt tries again.
    w.Port().SetNumber(3);
    w.SetPortActive(true);
    QCOMPARE(w.sbPanels[0]->text(), "COM3 - готов");
}

// The device goes away while the port is open: the sends fail, the port's re-open after repeated
// failures finds no device and closes it. Panel 0 then shows the port's state at the next idle
// moment, as after a failed open; the speed panel is left as it was.
void TestPortMenu::deviceGoneDuringExchange() {
    QTemporaryDir devices;
    QVERIFY(devices.isValid());
    const QString device = devices.filePath("ttyGone");
    QVERIFY(QFile::link(QString::fromLocal8Bit(::ttyname(m_slave)), device));
    qputenv("KELVO_PORT_3", QFile::encodeName(device));
    PortMain& w = *m_window;
    w.SetPortActive(true);
    QVERIFY(w.Port().Enable());
    QCOMPARE(w.sbPanels[0]->text(), "COM3 - готов");
    w.sbPanels[1]->setText("unchanged");

    QVERIFY(QFile::remove(device));
    ::close(m_master); // the line hangs up: every write fails
    m_master = ::open("/dev/null", O_RDONLY);
    const std::uint8_t frame[] = {0x05, 0x64};
    for (int i = 0; i < 10 && w.Port().Enable(); ++i) {
        try {
            w.Port().Send(frame, sizeof frame);
        } catch (const EPortException&) {
        }
    }
    QVERIFY(!w.Port().Enable());
    QCOMPARE(w.sbPanels[0]->text(), "COM3 - готов"); // until the window next goes idle
    fixture::RunIdle();
    const QString text = "COM3 - " + QString::fromLocal8Bit(std::strerror(ENOENT));
    QCOMPARE(w.sbPanels[0]->text(), text);
    QCOMPARE(w.sbPanels[0]->width(), PanelWidthFor(w, text));
    QCOMPARE(w.sbPanels[1]->text(), "unchanged");
    QVERIFY(w.Script().boxes.empty());
    // Choosing the port again takes it when a device is back.
    ::close(m_master);
    ::close(m_slave);
    termios raw{};
    cfmakeraw(&raw);
    QCOMPARE(::openpty(&m_master, &m_slave, nullptr, &raw, nullptr), 0);
    QVERIFY(QFile::link(QString::fromLocal8Bit(::ttyname(m_slave)), device));
    w.Port().SetNumber(3);
    w.SetPortActive(true);
    QCOMPARE(w.sbPanels[0]->text(), "COM3 - готов");
}

void TestPortMenu::chooseHeldNumber() {
    PortMain& w = *m_window;
    PortHandover other([](int) {});
    QVERIFY(other.Start(m_sockets.path()));
    // Taking the port waits for the other copy's answer, which ends the wait at once, rather
    // than giving up after the product's few milliseconds on a busy machine.
    w.SetHandoverWaitForTesting(kRoomyWaitMs);
    w.SetPorts({3});
    w.BuildPortMenu();
    w.SetPortActive(true);
    QCOMPARE(other.RequestsReceived(), 1);

    w.sbPanels[1]->setText("unchanged");
    w.Item(*w.miPort, "COM 3")->trigger();
    QCOMPARE(other.RequestsReceived(), 1);
    QCOMPARE(w.sbPanels[1]->text(), "unchanged");

    // Lost to another copy: choosing it again takes it back.
    QCOMPARE(other.Broadcast(3, kRoomyWaitMs).answered, 1);
    QVERIFY(!w.Port().Enable());
    w.Item(*w.miPort, "COM 3")->trigger();
    QVERIFY(w.Port().Enable());
    QCOMPARE(other.RequestsReceived(), 2);
    QCOMPARE(w.sbPanels[0]->text(), "COM3 - готов");
}

void TestPortMenu::panelDoubleClicks() {
    PortMain& w = *m_window;
    w.SetPorts({3, 5});
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.SetPortActive(true);

    // Panel 1 is the dialog's command: nothing for an operator.
    w.Login(false);
    QTest::mouseDClick(w.sbPanels[1], Qt::LeftButton);
    QVERIFY(w.Script().boxes.empty());
    w.Login(true);
    w.Script().dialogs.push_back(script::Cancel());
    QTest::mouseDClick(w.sbPanels[1], Qt::LeftButton);
    QCOMPARE(w.Script().Texts(), QStringList{"Параметры порта не изменены !"});

    // Panel 0 opens the port menu for every user.
    w.Login(false);
    QTest::mouseDClick(w.sbPanels[0], Qt::LeftButton);
    QTRY_VERIFY(w.pmPort->isVisible());
    QCOMPARE(w.Captions(*w.pmPort), (QStringList{"COM 3", "COM 5"}));
    const QPoint expected = w.mapToGlobal(QPoint(10, w.sBar->geometry().top() + 10));
    const QRect screen = w.screen()->availableGeometry();
    // The menu is moved only where it would leave the screen.
    if (screen.contains(QRect(expected, w.pmPort->size())))
        QCOMPARE(w.pmPort->pos(), expected);
    w.pmPort->close();
}

void TestPortMenu::paramComRefusals_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("box");

    QTest::newRow("never opened") << false << QString() << "Com3-отсутствует";
    QTest::newRow("cancelled") << true << QString() << "Параметры порта не изменены !";
    // The dialog itself refuses a speed of 0; the port refuses what no line can be set to.
    QTest::newRow("device refuses") << true << "refuse"
                                    << "Параметры порта не изменены !";
}

void TestPortMenu::paramComRefusals() {
    QFETCH(bool, open);
    QFETCH(QString, baud);
    QFETCH(QString, box);

    PortMain& w = *m_window;
    w.Login(true);
    if (open)
        w.SetPortActive(true);
    const QString speedBefore = w.sbPanels[1]->text();
    if (open && baud.isEmpty())
        w.Script().dialogs.push_back(script::Cancel());
    if (baud == "refuse") {
        w.Script().dialogs.push_back([](QDialog& dialog) {
            auto& port = dynamic_cast<TfmParamCom&>(dialog);
            // Two stop bits with five data bits: no line can be set so.
            port.cbByteSize->setCurrentIndex(port.cbByteSize->findData(5));
            port.cbStopBits->setCurrentIndex(port.cbStopBits->findData(int(TWOSTOPBITS)));
            port.accept();
            return port.result();
        });
    }
    w.acParamComExecute();
    QCOMPARE(w.Script().Texts(), QStringList{box});
    QCOMPARE(w.sbPanels[1]->text(), speedBefore);
    QCOMPARE(w.Port().Param(), TPortParametrs{});
}

void TestPortMenu::paramComDialog_data() {
    QTest::addColumn<TPortParametrs>("stored");
    QTest::addColumn<PortLineChoice>("choice");
    QTest::addColumn<TPortParametrs>("expected");

    TPortParametrs stored; // 9600 8N1, DTR on
    stored.Flags = DcbFlag::DtrControlEnable;

    PortLineChoice same = LineChoiceOf(stored);
    QTest::newRow("unchanged") << stored << same << stored;

    PortLineChoice even = same;
    even.BaudRate = 19200;
    even.Parity = EVENPARITY;
    even.ByteSize = 7;
    even.StopBits = TWOSTOPBITS;
    TPortParametrs evenParam = stored;
    evenParam.BaudRate = 19200;
    evenParam.Parity = EVENPARITY;
    evenParam.ByteSize = 7;
    evenParam.StopBits = TWOSTOPBITS;
    evenParam.Flags = DcbFlag::DtrControlEnable | DcbFlag::fParity;
    QTest::newRow("7E2 at 19200") << stored << even << evenParam;

    PortLineChoice hardware = same;
    hardware.Flow = FlowControl::Hardware;
    hardware.Rts = true;
    TPortParametrs hardwareParam = stored;
    hardwareParam.Flags =
        DcbFlag::DtrControlEnable | DcbFlag::fOutxCtsFlow | DcbFlag::RtsControlHandshake;
    QTest::newRow("hardware flow") << stored << hardware << hardwareParam;

    PortLineChoice xon = same;
    xon.Flow = FlowControl::XonXoff;
    xon.Dtr = false;
    TPortParametrs xonParam = stored;
    xonParam.Flags = DcbFlag::fOutX | DcbFlag::fInX;
    xonParam.XonChar = 0x11;
    xonParam.XoffChar = 0x13;
    QTest::newRow("xon/xoff, DTR off") << stored << xon << xonParam;

    TPortParametrs toggle = stored;
    toggle.Flags = DcbFlag::DtrControlEnable | DcbFlag::RtsControlToggle | DcbFlag::fAbortOnError;
    toggle.XonChar = 0x20;
    PortLineChoice toggleChoice = LineChoiceOf(toggle);
    toggleChoice.BaudRate = 38400;
    TPortParametrs toggleParam = toggle;
    toggleParam.BaudRate = 38400;
    QTest::newRow("RTS toggle and other bits kept") << toggle << toggleChoice << toggleParam;

    PortLineChoice rtsOff = LineChoiceOf(toggle);
    rtsOff.Rts = false;
    TPortParametrs rtsOffParam = toggle;
    rtsOffParam.Flags = DcbFlag::DtrControlEnable | DcbFlag::fAbortOnError;
    QTest::newRow("RTS off") << toggle << rtsOff << rtsOffParam;
}

void TestPortMenu::paramComDialog() {
    QFETCH(TPortParametrs, stored);
    QFETCH(PortLineChoice, choice);
    QFETCH(TPortParametrs, expected);

    TfmParamCom dialog(3, stored);
    QCOMPARE(dialog.windowTitle(), "Параметры COM3");
    QCOMPARE(dialog.Choice(), LineChoiceOf(stored));
    // Through the controls, as the operator sets them.
    dialog.cbBaudRate->setEditText(QString::number(choice.BaudRate));
    QVERIFY(dialog.cbBaudRate->TakeText());
    dialog.cbByteSize->setCurrentIndex(dialog.cbByteSize->findData(int(choice.ByteSize)));
    dialog.cbParity->setCurrentIndex(dialog.cbParity->findData(int(choice.Parity)));
    dialog.cbStopBits->setCurrentIndex(dialog.cbStopBits->findData(int(choice.StopBits)));
    dialog.cbFlow->setCurrentIndex(dialog.cbFlow->findData(int(choice.Flow)));
    dialog.chDtr->setChecked(choice.Dtr);
    dialog.chRts->setChecked(choice.Rts);
    QCOMPARE(dialog.chRts->isEnabled(), choice.Flow != FlowControl::Hardware);
    QCOMPARE(dialog.Param(), expected);

    // A speed that is no whole number above 0 is refused, and OK does not accept it.
    QSignalSpy refused(dialog.cbBaudRate, &WholeComboBox::Refused);
    dialog.cbBaudRate->setEditText("0");
    dialog.btOk->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.cbBaudRate->currentText(), QString::number(choice.BaudRate));
    QCOMPARE(refused.size(), 1);
    QCoreApplication::processEvents();
    dialog.cbBaudRate->setEditText("115200");
    dialog.btOk->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.Choice().BaudRate, 115200u);
}

void TestPortMenu::rs485AndEcho() {
    PortMain& w = *m_window;
    // On no menu: only the configuration file sets them in normal use.
    QVERIFY(w.ac485->associatedObjects().isEmpty());
    QVERIFY(w.acEcho->associatedObjects().isEmpty());
    w.Login(false);
    w.ac485->trigger();
    w.acEcho->trigger();
    QVERIFY(!w.Port().is485());
    QVERIFY(!w.Port().Echo());

    w.Login(true);
    w.ac485->trigger();
    QVERIFY(w.Port().is485());
    QVERIFY(w.ac485->isChecked());
    w.acEcho->trigger();
    QVERIFY(w.Port().Echo());
    QVERIFY(w.acEcho->isChecked());
    w.ac485->trigger();
    QVERIFY(!w.Port().is485());
    QVERIFY(!w.ac485->isChecked());
    QVERIFY(w.Port().Echo());
}

void TestPortMenu::hintHidesPanels() {
    PortMain& w = *m_window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.sbPanels[0]->isVisible());
    w.sBar->showMessage("Параметры COM порта");
    for (QLabel* panel : w.sbPanels)
        QVERIFY(!panel->isVisible());
    w.sBar->clearMessage();
    for (QLabel* panel : w.sbPanels)
        QVERIFY(panel->isVisible());
}

void TestPortMenu::dataFilePanel() {
    PortMain& w = *m_window;
    Params.DataFile = "/данные/элеватор.dat";
    w.ShowDataFileName();
    QCOMPARE(w.sbPanels[3]->text(), "/данные/элеватор.dat");
}

// The start-up takes the port itself; from then on, coming back to the program after leaving it
// takes the port again (offscreen never changes the application's state, so the test does).
void TestPortMenu::activationTakesThePortBack() {
    fixture::ClearProgramFolder();
    fixture::WriteConfigWithUsers({{"Admin", UserCode(true, "pw")}});
    PortMain& w = *m_window;
    w.SetPorts({3});
    w.Script().dialogs = {script::Login("Admin", "pw"), script::Cancel()};
    QVERIFY(w.Startup());
    QCOMPARE(w.Captions(*w.miPort), QStringList{"COM 3"});
    w.Port().SetNumber(3);
    w.Port().SetEnable(false);
    QVERIFY(!w.Port().Enable());

    auto* app = qGuiApp;
    emit app->applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(!w.Port().Enable());
    emit app->applicationStateChanged(Qt::ApplicationInactive);
    QVERIFY(!w.Port().Enable());
    emit app->applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(w.Port().Enable());
    QCOMPARE(w.sbPanels[0]->text(), "COM3 - готов");
    w.close();
}

// Another copy takes the port while a data request waits for its answer: the window lets the
// port go from inside the polling window's modal loop once that exchange has ended, the poll's
// later requests fail with the port's error and are logged, the poll runs to its end, and the
// port stays closed.
void TestPortMenu::releaseDuringPoll() {
    const QByteArray home = qgetenv("KELVO_HOME");
    PortMain& w = *m_window;
    {
        PollFixture f;
        // The window's port takes the simulator's line.
        f.port.SetEnable(false);
        w.Port().SetNumber(PollFixture::kPortNumber);
        w.SetPortActive(true);
        QVERIFY(w.Port().Enable());
        Params.DataTimeout = 500;
        f.SlowThirdDataRequest([](int channel) {
            return SimBytes{0x01, std::uint8_t(channel), 0x00, 0x02, 10, 0, 1, 0, 2, 0, 3, 0};
        });

        PortHandover other([](int) {});
        QVERIFY(other.Start(m_sockets.path()));
        TfmExchange poll(nullptr, &w.Port());
        for (TDev* dev : f.AllDevs())
            poll.AddDev(*dev);
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!f.onTheLine)
                return;
            watch.stop();
            other.Broadcast(PollFixture::kPortNumber);
        });
        watch.start(2);
        QCOMPARE(poll.exec(), int(QDialog::Accepted));

        QVERIFY(!w.Port().Enable());
        QCOMPARE(w.sbPanels[0]->text(),
                 QStringLiteral("COM%1 - неактивен").arg(PollFixture::kPortNumber));
        // The request on the line got its answer; the next ones met the closed port.
        QCOMPARE(f.dataRequests.load(), 3);
        const std::vector<std::string> errors = f.log.OfKind(lkError);
        QVERIFY(!errors.empty());
        const std::string closed = std::strerror(EBADF);
        for (const std::string& error : errors)
            QVERIFY2(error.find(closed) != std::string::npos, error.c_str());
    }
    qputenv("KELVO_HOME", home);
}

QTEST_MAIN(TestPortMenu)
#include "test_port_menu.moc"
