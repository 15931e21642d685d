/*
 * Routes log lines to one replaceable sink shared by all threads. While no sink, or an empty one,
 * is set, lines go to stderr as "[kind] text".
 */
#include "model/base/Log.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

std::mutex g_sinkMutex;
std::shared_ptr<const LogSink> g_sink;

} // namespace

void PostLog(const std::string& text, int kind) {
    // The pointer is copied under the lock and the sink is called outside it. A sink may therefore
    // log or replace the sink itself, and a replaced sink lives until its running call returns.
    std::shared_ptr<const LogSink> sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink && *sink) {
        (*sink)(text, kind);
    } else {
        // No receiver yet (early start-up, tools): keep the line visible rather than drop it.
        std::fprintf(stderr, "[%d] %s\n", kind, text.c_str());
    }
}

LogSink SetLogSink(LogSink sink) {
    auto next = std::make_shared<const LogSink>(std::move(sink));
    std::lock_guard lock(g_sinkMutex);
    LogSink previous = g_sink ? *g_sink : LogSink();
    g_sink = std::move(next);
    return previous;
}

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
