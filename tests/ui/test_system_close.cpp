// The close that the system asks for, end to end: the program's window in a child process
// (close_peer) polls one sensor through the controller simulator on a pseudo-terminal, then gets
// SIGTERM, after its poll or in the middle of it. It must end within a few seconds without asking
// anything, the measurements in its data file and its configuration written.
#include "fakes/TreeFixture.h"
#include "model/Parameters.h"
#include "model/base/Cp1251.h"
#include "model/files/DataFile.h"
#include "model/files/SiloBinsFile.h"
#include "model/tree/SiloBinTree.h"
#include "model/tree/TTIT.h"
#include "tools/simulator/PtyControllerSim.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/file.h>
#include <sys/stat.h>

namespace {

constexpr int kPortNumber = 7;

bool PutFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One silo body of one block (two with `twoBlocks`), one cable of one sensor each; the data file
// "data.dat" in the program folder; the port; a backup made today, so that none is offered.
QByteArray Configuration(int pauseOffMs, bool twoBlocks, int dataTimeoutMs) {
    const std::string today = QDate::currentDate().toString("dd.MM.yyyy").toStdString();
    const std::string blocks = twoBlocks ? "2" : "1";
    const std::string blockList = twoBlocks ? "Блок_00=0\r\nБлок_01=1\r\n" : "Блок_00=0\r\n";
    return QByteArray::fromStdString(Utf8ToCp1251(
        "[TfmMain]\r\nPort_Number=" + std::to_string(kPortNumber) +
        "\r\n[Общие]\r\nПоследний бэкап=" + today +
        "\r\nДанные=data.dat\r\n"
        "[Реквизиты]\r\nОбласть=О\r\nРайон=Р\r\nГород=Г\r\nЭлеватор=Э\r\n"
        "[Конфигурация]\r\nСилкорпусов=1\r\nБлоков=" +
        blocks + "\r\nТУРов=1\r\nТД в ТУР=1\r\nОпросов в измерении=1\r\n" +
        "Пауза включения модуля=50\r\nПауза отключения модуля=" + std::to_string(pauseOffMs) +
        "\r\nВремя ожидания ответа на команду \"Запрос данных\"=" + std::to_string(dataTimeoutMs) +
        "\r\n[Силкорпус_01]\r\nБлоков=" + blocks + "\r\n" + blockList));
}

ino_t InodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class TestSystemClose : public QObject {
    Q_OBJECT
private slots:
    void sigtermSavesThePoll_data();
    void sigtermSavesThePoll();
};

void TestSystemClose::sigtermSavesThePoll_data() {
    QTest::addColumn<bool>("duringThePoll");
    QTest::addColumn<int>("pauseOffMs");
    QTest::addColumn<bool>("muteBlock"); // a second block that answers no switch request
    QTest::addColumn<int>("dataTimeoutMs");
    // Another process (a stranger, a hung copy) keeps the configuration's lock file locked.
    QTest::addColumn<bool>("configLocked");
    QTest::newRow("after the poll") << false << 50 << false << 700 << false;
    QTest::newRow("during the poll") << true << 50 << false << 700 << false;
    // The block's switch-off pause at its longest: the close does not sit it out.
    QTest::newRow("in a long switch-off pause") << true << 65000 << false << 700 << false;
    // The close comes while the mute block's switch-on waits for its answer: that attempt runs
    // out, the block is sent one switch-off, not fifteen, each a whole time-out long, and that
    // one does not wait a whole time-out either.
    QTest::newRow("mute block switched on, long time-out") << true << 50 << true << 6500 << false;
    // The configuration is not written, and says so; the other files are, and the program ends.
    QTest::newRow("configuration lock held by another process")
        << false << 50 << false << 700 << true;
}

void TestSystemClose::sigtermSavesThePoll() {
    QFETCH(bool, duringThePoll);
    QFETCH(int, pauseOffMs);
    QFETCH(bool, muteBlock);
    QFETCH(int, dataTimeoutMs);
    QFETCH(bool, configLocked);
    const bool inThePause = pauseOffMs > 1000;
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The configuration file is named after the program: "close_peer.INI".
    const QString configPath = home.filePath(QFileInfo(KELVO_CLOSE_PEER).fileName() + ".INI");
    QVERIFY(PutFile(configPath, Configuration(pauseOffMs, muteBlock, dataTimeoutMs)));
    // Each cable has a silo number and its sensor is calibrated: else the poll passes them over.
    const HardConfig shape =
        TreeShape({muteBlock ? BlockInSiloBin{0, 1} : BlockInSiloBin{0}}, 1, 1);
    SiloBinTree calibrated(shape);
    for (int i = 0; i < calibrated.GetSiloBin(0).DevCount(); ++i) {
        calibrated.GetSiloBin(0).GetDev(i).SetSiloNo(PackSiloNo(std::to_string(i + 1)));
        calibrated.GetSiloBin(0).GetDev(i).GetTIT(0)->SetCalibration(0.0, 1.0, 100.0);
    }
    SaveSiloBinsFile(calibrated, home.filePath("SiloBins.ini"));

    PtyControllerSim sim;
    // (U4 - 2 U3) / ((U1 - U2) / Ri) = 1000 with Ri = 100 by the default procedure.
    sim.SetChannel(0, 0, {300, 200, 10, 1020});
    if (muteBlock)
        sim.SetBlockDead(1);
    else if (duringThePoll && !inThePause)
        sim.SetAnswerDelay(0x14, 1000); // the data request keeps the poll going a while
    sim.Start();

    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELVO_HOME", home.path());
    env.insert(QString("KELVO_PORT_%1").arg(kPortNumber), QString::fromStdString(sim.SlavePath()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    peer.setProcessEnvironment(env);
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(KELVO_CLOSE_PEER, {});
    QVERIFY(peer.waitForStarted());
    const auto stopPeer = qScopeGuard([&peer] {
        if (peer.state() != QProcess::NotRunning) {
            peer.kill();
            peer.waitForFinished();
        }
    });

    const QByteArray wanted = duringThePoll ? "polling\n" : "polled\n";
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (!said.contains(wanted) && waited.elapsed() < 60000 &&
           peer.state() == QProcess::Running) {
        peer.waitForReadyRead(200);
        said += peer.readAllStandardOutput();
    }
    QVERIFY2(said.contains(wanted), said.constData());
    if (muteBlock) {
        // The first block is read and off; the mute block's switch-on is on the line.
        QElapsedTimer switchingOn;
        switchingOn.start();
        while (sim.SwitchRequests(1, true) == 0) {
            QVERIFY2(switchingOn.elapsed() < 30000, "the mute block was not switched on");
            QTest::qWait(20);
        }
        QTest::qWait(1000);
    } else if (inThePause) {
        // The sensor has its answer and the block has been switched off: the pause runs.
        QElapsedTimer switchedOff;
        switchedOff.start();
        while (sim.IsBlockOn(0) || sim.Requests().size() < 3) {
            QVERIFY2(switchedOff.elapsed() < 30000, "the block was not switched off");
            QTest::qWait(20);
        }
        QTest::qWait(200);
    } else if (duringThePoll) {
        // The block is on and the sensor's request on the line (answered 1 s late): wait for the
        // request itself, not for a time that a loaded machine may not keep.
        QElapsedTimer asked;
        asked.start();
        const auto dataRequested = [&sim] {
            for (const SimRequest& request : sim.Requests())
                if (request.function == 0x14)
                    return true;
            return false;
        };
        while (!dataRequested()) {
            QVERIFY2(asked.elapsed() < 30000, "the sensor's data request was not sent");
            QTest::qWait(20);
        }
        QTest::qWait(200);
    }

    // Held by this process through its own open file: for the peer, another process's lock.
    QFile lock(configPath + ".lock");
    if (configLocked) {
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QCOMPARE(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
    }
    const ino_t siloBinsBefore = InodeOf(home.filePath("SiloBins.ini"));

    QElapsedTimer closing;
    closing.start();
    QCOMPARE(::kill(pid_t(peer.processId()), SIGTERM), 0);
    // No box may hold the close up; a few seconds cover a loaded machine under the sanitizers.
    // Behind a mute block the close waits for the rest of the switch-on attempt on the line
    // (5.5 s here) and for the one switch-off's answer, at most 1 s whatever the time-out: a
    // second whole time-out would reach 12 s.
    QVERIFY2(peer.waitForFinished(muteBlock ? dataTimeoutMs + 4000 : 10000),
             "the program did not end after SIGTERM");
    const qint64 closeMs = closing.elapsed();
    sim.Stop();
    qInfo("ended %lld ms after SIGTERM", closeMs);
    QCOMPARE(peer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(peer.exitCode(), 0);
    said += peer.readAllStandardOutput();
    QVERIFY2(!said.contains("box:"), said.constData()); // nothing waited for an answer

    if (muteBlock)
        QCOMPARE(sim.SwitchRequests(1, false), 1);

    // The poll's point is in the data file, read back as the program reads it.
    SiloBinTree read(shape);
    const DataFileRead back =
        LoadDataFile(read, home.filePath("data.dat").toStdString(), DefaultRules());
    QVERIFY2(back.Complete, back.ErrorLine.c_str());
    const TTIT& tit = *read.GetSiloBin(0).GetDev(0).GetTIT(0);
    // A poll stopped midway still gives the sensor its point, "no data" when its request did not
    // come back in time.
    QCOMPARE(tit.ArchCount(), 1);
    if (!duringThePoll || inThePause || muteBlock)
        QCOMPARE(tit.Arch()[0].Value, 900.0); // (1000 - 100) x 1 + 0
    // The mute block was never switched on: its sensor was not read.
    if (muteBlock)
        QCOMPARE(read.GetSiloBin(0).GetDev(1).GetTIT(0)->ArchCount(), 0);
    // "SiloBins.ini" was written anew at the close.
    QVERIFY(InodeOf(home.filePath("SiloBins.ini")) != siloBinsBefore);
    // And the configuration was written at the close, unless its lock was held: then a line
    // names the lock file and the process that holds it.
    QFile config(configPath);
    QVERIFY(config.open(QIODevice::ReadOnly));
    QCOMPARE(config.readAll().contains("FormVersion"), !configLocked);
    if (configLocked) {
        QFile debug(home.filePath("debug.log"));
        QVERIFY(debug.open(QIODevice::ReadOnly));
        const QString lines = QString::fromStdString(Cp1251ToUtf8(debug.readAll().toStdString()));
        const QString line = QString("файл блокировки \"%1.lock\" занят").arg(configPath);
        QVERIFY2(lines.contains(line), qPrintable(lines));
        QVERIFY2(lines.contains(QString("процесс %1").arg(QCoreApplication::applicationPid())),
                 qPrintable(lines));
    }
}

QTEST_GUILESS_MAIN(TestSystemClose)
#include "test_system_close.moc"
