#pragma once

#include "ui/models/LogListModel.h"

#include <functional>
#include <string>

// Where a log line goes once it reaches the main thread: always the "debug" log; the debug list
// (lbMsg) while the program runs under the switch "debug"; the error list (lbErr) for a line of
// kind 4 while showing errors is switched on. The list lines carry the time prefix
// "dd.mm.yyyy hh:nn:ss.zzz : " of the moment the line arrives.
//
// A failed "debug" write is not posted again (it would fail the same way): its message goes once
// to the top of the error list as kind 4, whatever the error switch, and again only after a write
// has succeeded.
class LogRouter {
public:
    // Writes one line to the "debug" log; raises on failure.
    using DebugWriter = std::function<void(const std::string& text)>;

    static constexpr int kMsgLimit = 1000; // the debug list is trimmed when it holds more...
    static constexpr int kMsgKeep = 500;   // ...down to this many, the newest

    // `writer` empty: WriteLog("debug", text).
    LogRouter(LogListModel& messages, LogListModel& errors, DebugWriter writer = {});

    // `debugList`: the debug list is shown (acDebug visible); `showErrors`: acShowErr checked.
    void Receive(const std::string& text, int kind, bool debugList, bool showErrors);

private:
    LogListModel& m_messages;
    LogListModel& m_errors;
    DebugWriter m_writer;
    bool m_failureShown = false; // a write failure is on the error list since the last success
};
