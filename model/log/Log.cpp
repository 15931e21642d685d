/*
 * Routes each log line to the sink that SetLogSink last installed, printing it to standard error
 * with its kind in brackets while no sink is set, and formats byte spans as hexadecimal text.
 */
#include "model/log/Log.h"

#include "model/base/SharedHook.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

SharedHook<LogSink> g_sink;

} // namespace

void PostLog(const std::string& text, int kind) {
    if (auto sink = g_sink.Get()) {
        (*sink)(text, kind);
    } else {
        // No receiver yet (early start-up, tools): keep the line visible rather than drop it.
        std::fprintf(stderr, "[%d] %s\n", kind, text.c_str());
    }
}

LogSink SetLogSink(LogSink sink) {
    return g_sink.Set(std::move(sink));
}

// Each byte takes three characters, hence the reserve: 0xA0 gives " A0", its high four bits
// choosing the first digit. An empty span gives an empty string.
std::string BytesToHex(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        text.push_back(' ');
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0F]);
    }
    return text;
}
