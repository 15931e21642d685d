/*
 * Routes each arriving line in a fixed order. It writes the line to the debug log, prepends one
 * time-stamped copy to each list that is on, and trims the debug list. Last, it reports a write
 * failure on the error list.
 */
#include "ui/models/LogRouter.h"

#include "model/base/DateTime.h"
#include "model/log/LogFile.h"

#include <exception>
#include <optional>

LogRouter::LogRouter(LogListModel& messages, LogListModel& errors, DebugWriter writer)
    : m_messages(messages), m_errors(errors), m_writer(std::move(writer)) {
    if (!m_writer)
        m_writer = [](const std::string& text) { WriteLog("debug", text); };
}

void LogRouter::Receive(const std::string& text, int kind, bool debugList, bool showErrors) {
    std::optional<std::string> failure;
    try {
        m_writer(text);
        // A success re-arms the one-time failure report.
        m_failureShown = false;
    } catch (const std::exception& error) {
        if (!m_failureShown)
            failure = error.what();
    }

    const QString prefix = QString::fromStdString(FormatDateTime("ddddd hh:mm:ss.zzz : ", Now()));
    const QString line = prefix + QString::fromStdString(text); // one copy shared by both lists
    if (debugList)
        m_messages.Prepend(line, kind);
    if (kind == 4 && showErrors)
        m_errors.Prepend(line, kind);
    // Runs on every call, even when the debug list received nothing.
    m_messages.Trim(kMsgLimit, kMsgKeep);

    if (failure) {
        // Added after the line itself, so the failure message lands above it at row 0.
        m_errors.Prepend(prefix + QString::fromStdString(*failure), 4);
        m_failureShown = true;
    }
}
