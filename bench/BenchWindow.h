#pragma once

// What the benchmarks of the main window share: one window built on first use for every run of
// the program, and a main() that runs the benchmarks offscreen at a fixed font resolution.
#include "ui/Application.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

// The window, built on first use. Its program folder is a temporary one, for the calibration file
// it writes when it goes; Close() takes the window down before its folder.
template <typename Window> class SharedWindow {
public:
    Window& Get() {
        if (!m_window) {
            m_home = std::make_unique<QTemporaryDir>();
            qputenv("KELVO_HOME", QFile::encodeName(m_home->path()));
            m_window = std::make_unique<Window>();
        }
        return *m_window;
    }
    void Close() {
        m_window.reset();
        m_home.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<Window> m_window;
};

// Runs the benchmarks in the program's application object (its fonts and style) on the offscreen
// platform (unless another is asked for) at 96 dpi, so that text and layout come out the same on
// every machine; `window` closes before the application ends.
template <typename Window>
int RunWindowBenchmarks(int argc, char** argv, SharedWindow<Window>& window) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    TKelvoApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window.Close();
    return 0;
}
