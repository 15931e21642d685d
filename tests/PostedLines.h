#pragma once

#include "model/log/Log.h"

#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

// Keeps every line posted while it lives (kind, text), in place of the real receiver.
class PostedLines {
public:
    PostedLines() {
        m_previous = SetLogSink([this](const std::string& text, int kind) {
            std::lock_guard lock(m_mutex);
            if (m_failing > 0) {
                --m_failing;
                throw std::bad_alloc();
            }
            m_lines.emplace_back(kind, text);
        });
    }
    ~PostedLines() { SetLogSink(m_previous); }
    PostedLines(const PostedLines&) = delete;
    PostedLines& operator=(const PostedLines&) = delete;

    std::vector<std::pair<int, std::string>> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }

    // The next `count` lines are not kept: their post fails with std::bad_alloc, as it does when
    // memory has run out.
    void FailNext(int count) {
        std::lock_guard lock(m_mutex);
        m_failing = count;
    }

    // The texts of one kind posted so far, which stay kept.
    std::vector<std::string> OfKind(int kind) {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> result;
        for (const auto& [k, text] : m_lines)
            if (k == kind)
                result.push_back(text);
        return result;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_lines;
    int m_failing = 0;
    LogSink m_previous;
};
