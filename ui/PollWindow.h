#pragma once

#include <functional>
#include <memory>

class Prompts;
class TDev;

// The polling window as the exchange commands use it: created for one command, handed its cables
// one by one, run modally once, then destroyed. Tests put a recorder in its place.
class PollWindow {
public:
    virtual ~PollWindow() = default;
    // Queues one cable; raises the window's own error for a cable it refuses outright.
    virtual void AddDev(TDev& dev) = 0;
    // Runs the poll; returns when it has ended or was cancelled.
    virtual int Exec() = 0;
};

using PollWindowFactory = std::function<std::unique_ptr<PollWindow>()>;

// The real polling window (TfmExchange on the shared port), run through `prompts`.
std::unique_ptr<PollWindow> MakeExchangeWindow(Prompts& prompts);
