#pragma once

#include <functional>

class LogHub;
class TfmMain;

// Runs the main window as the program does: its log lines through `logHub`, the system's and the
// session's requests to end to RequestClose, then Startup, the event loop (`started` runs just
// before it, once the start-up has succeeded) and FormDestroy. Returns the program's exit status;
// from then on `logHub` writes every line straight to the "debug" log (LogHub::WriteStraight).
int RunMainWindow(TfmMain& window, LogHub& logHub, const std::function<void()>& started = {});
