#pragma once

// A whole poll as the program runs it: the object tree built from a small topology, the serial
// port on the controller simulator's pseudo-terminal, a temporary program folder for the logs and
// the placement file, and a sink that keeps every posted log line.
#include "exchange/CommPort.h"
#include "fakes/TreeFixture.h"
#include "model/Parameters.h"
#include "model/log/Log.h"
#include "tools/simulator/PtyControllerSim.h"
#include "PostedLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Silo body 1 is served by the local blocks 2 and 6, silo body 2 by block 6 as well; two cables
// per block, three sensors per cable. Every sensor is calibrated with R0 = 2, K = 0.5, DT = 3 and
// the procedure is "U1", so a reading is (U1 - 2) × 0.5 + 3.
class PollFixture {
public:
    static constexpr int kPortNumber = 77;
    static constexpr double kR0 = 2.0;
    static constexpr double kK = 0.5;
    static constexpr double kDT = 3.0;

    static double Expected(int u1) { return (u1 - kR0) * kK + kDT; }
    // The U1 word the simulator gives each channel: tells block and channel apart.
    static std::uint16_t U1Of(int block, int channel) { return std::uint16_t(100 * block + channel + 7); }

    PollFixture() {
        if (!m_home.isValid())
            throw std::runtime_error("no temporary folder");
        qputenv("KELVO_HOME", m_home.path().toUtf8());
        // The window takes the poll's settings from the settings record when the poll starts,
        // the topology's sensor count among them.
        Params.SetDefaults();
        Params.Hard = tree.Hard();
        Params.ControllerMode = 0;
        Params.PollsPerMeasure = 2;
        Params.PauseOn = 40;
        Params.PauseOff = 60;
        Params.PauseRequest = 15;
        Params.DataTimeout = 150; // roomy: a loaded machine must not fail a good answer
        Params.ProcedureText = "U1";

        int silo = 1;
        for (TSiloBin* body : tree) {
            for (int i = 0; i < body->DevCount(); ++i) {
                TDev& dev = body->GetDev(i);
                dev.SetSiloNo(PackSiloNo(std::to_string(silo++)));
                for (int s = 0; s < dev.TITCount(); ++s)
                    dev.GetTIT(s)->SetCalibration(kDT, kK, kR0);
            }
        }
        for (int block : {2, 6})
            for (int channel = 0; channel < 12; ++channel)
                sim.SetChannel(std::uint8_t(block), std::uint16_t(channel),
                               {U1Of(block, channel), 1, 2, 3});
        sim.Start();

        qputenv(("KELVO_PORT_" + std::to_string(kPortNumber)).c_str(), sim.SlavePath().c_str());
        port.SetNumber(kPortNumber);
        port.SetEnable(true);
        if (!port.Enable())
            throw std::runtime_error("port: " + port.Status());
    }

    ~PollFixture() {
        port.SetEnable(false);
        sim.Stop();
        qunsetenv(("KELVO_PORT_" + std::to_string(kPortNumber)).c_str());
        qunsetenv("KELVO_HOME");
    }

    // Silo body `no` (from 1), block position `blockPos` in its list, cable `cable`.
    TDev& Dev(int no, int blockPos, int cable) {
        return tree.GetSiloBin(no - 1).GetDevAt(blockPos, cable);
    }

    std::vector<TDev*> AllDevs() {
        std::vector<TDev*> devs;
        for (TSiloBin* body : tree)
            for (int i = 0; i < body->DevCount(); ++i)
                devs.push_back(&body->GetDev(i));
        return devs;
    }

    QStringList ErrorLogLines() const {
        QFile file(QDir(m_home.path()).filePath("Error.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }

    QString Home() const { return m_home.path(); }

    // Every data request (0x14) is answered with `answer(channel)`; the third stays on the line
    // for 200 ms, and `onTheLine` turns true as it starts, so that a test can act in the middle of
    // an exchange. `dataRequests` counts them.
    void SlowThirdDataRequest(std::function<SimBytes(int channel)> answer) {
        sim.SetHandler(
            0x14,
            [this, answer = std::move(answer)](const SimRequest& r) -> std::optional<SimBytes> {
                const int channel = r.data[1];
                if (++dataRequests == 3) {
                    onTheLine = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                }
                return answer(channel);
            });
    }

    SiloBinTree tree{TreeShape({{2, 6}, {6}}, 2, 3)};
    PostedLines log;
    PtyControllerSim sim;
    TCommPort port;
    std::atomic<bool> onTheLine{false};
    std::atomic<int> dataRequests{0};

private:
    QTemporaryDir m_home;
};
