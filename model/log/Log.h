#pragma once

#include "model/base/Bytes.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

// Kinds of log lines, the word parameter the receiver gets with each line.
enum LogKind : int {
    lkData = 1,     // data, decoded values, the service commands' titles and "Ok"
    lkTrace = 2,    // trace lines and sent frames
    lkReceived = 3, // frames received by the poll
    lkError = 4,    // errors and rate-of-change alarms
};

// Hands a log line to the receiver from any thread and returns at once. The receiver is a sink
// function; the Qt side (model/log) installs one that queues the line to the main thread.
void PostLog(const std::string& text, int kind);

using LogSink = std::function<void(const std::string& text, int kind)>;
// Installs the sink and returns the previous one. Safe from any thread; a line being delivered
// while the sink is replaced goes to the old or the new sink, never to neither.
LogSink SetLogSink(LogSink sink);

// " A0 26 0F": each byte as a blank and two upper-case hexadecimal digits.
std::string BytesToHex(std::span<const std::uint8_t> bytes);
