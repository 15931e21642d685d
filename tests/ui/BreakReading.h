#pragma once

// A break reading as the operator meets it: the default calculation procedure, every sensor of
// cable 1:1 calibrated with R0 = 1000, and the controller simulator on a pseudo-terminal
// answering U1 = U2 on every channel (300, 300, 10, 1040). The procedure gives 65535 for a break,
// so every reading is 64535 and shows "Х". The main window's own port is on the simulator's line,
// the cable is marked, and "Полный обмен" runs the real polling window modally.
#include "UiFixture.h"
#include "exchange/CommPort.h"
#include "model/tree/ReadingRules.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"
#include "tools/simulator/PtyControllerSim.h"
#include "ui/grids/CableGridView.h"

#include <QDialog>

#include <stdexcept>
#include <string>
#include <vector>

class BreakReading {
public:
    static constexpr int kPortNumber = 79;
    static constexpr double kR0 = 1000.0;
    static constexpr double kBreakValue = 65535.0 - kR0; // K 1, DT 0
    static constexpr int kSensors = 6;

    // Before the window is made: a complete installation (particulars and a data-file name) with
    // one silo body of one local block, two cables of six sensors, and no pauses.
    static void UseSettings() {
        Params.SetDefaults();
        fixture::UseTreeShape({{0}}, 2, kSensors);
        Params.Requisites.District = "Район";
        Params.Requisites.City = "Город";
        Params.Requisites.Elevator = "Элеватор";
        Params.Requisites.Region = "Область";
        Params.DataFile = "break.dat";
        Params.ControllerMode = 0;
        Params.PollsPerMeasure = 1;
        Params.PauseOn = 0;
        Params.PauseOff = 0;
        Params.PauseRequest = 0;
        Params.DataTimeout = 150; // roomy: a loaded machine must not fail a good answer
    }

    // `window` has applied the settings above (ApplyHardConfig).
    explicit BreakReading(ScriptedMain& window) : m_window(window) {
        for (std::uint16_t channel = 0; channel < 12; ++channel)
            sim.SetChannel(0, channel, {300, 300, 10, 1040});
        sim.Start();
        qputenv(PortVariable().c_str(), sim.SlavePath().c_str());
        window.Port().SetNumber(kPortNumber);
        window.Port().SetEnable(true);
        if (!window.Port().Enable())
            throw std::runtime_error("port: " + window.Port().Status());
        TDev& cable = Cable();
        cable.SetSiloNo(PackSiloNo("1"));
        cable.SetSelected(true);
        for (int i = 0; i < kSensors; ++i)
            cable.GetTIT(i)->SetCalibration(0.0, 1.0, kR0);
    }
    ~BreakReading() {
        m_window.Port().SetEnable(false);
        sim.Stop();
        qunsetenv(PortVariable().c_str());
    }
    BreakReading(const BreakReading&) = delete;
    BreakReading& operator=(const BreakReading&) = delete;

    TDev& Cable() { return m_window.SiloBins().GetSiloBin(0).GetDevAt(0, 0); }

    // A history of a few degrees on every sensor of the cable, shown: the chart's temperature
    // axis ends with its step of 1 degree, as before the poll in the field.
    void ShowSmallRange() {
        const ReadingRules rules = ReadingRulesOf(Params);
        const TDateTime day = EncodeDateTime(2026, 12, 1, 10, 0, 0, 0);
        for (int i = 0; i < kSensors; ++i)
            Cable().GetTIT(i)->LoadArch({{15.0, day}, {16.0, day + 1.0}}, rules);
        m_window.grDT->SelectCell(1, 1);
    }

    // "Полный обмен": the real polling window, run modally until the poll ends, then the refresh.
    void Poll() {
        m_window.Script().dialogs.push_back([](QDialog& dialog) { return dialog.exec(); });
        m_window.acFullExchgExecute();
    }

    PtyControllerSim sim;

private:
    static std::string PortVariable() { return "KELVO_PORT_" + std::to_string(kPortNumber); }

    ScriptedMain& m_window;
};
