#pragma once

#include <memory>
#include <mutex>
#include <utility>

// A function that tests or the application replace at run time (a log sink, a folder provider)
// while other threads may be calling it. A caller takes a snapshot and calls it outside the lock,
// so a replacement never waits for a running call and a running call never sees half a function.
template <class Function>
class SharedHook {
public:
    // Installs `function` and returns the previous one (empty when there was none).
    Function Set(Function function) {
        auto next = std::make_shared<const Function>(std::move(function));
        std::lock_guard lock(m_mutex);
        Function previous = m_function ? *m_function : Function();
        m_function = std::move(next);
        return previous;
    }

    // The installed function, or null when none is set (or an empty one was).
    std::shared_ptr<const Function> Get() const {
        std::lock_guard lock(m_mutex);
        return m_function && *m_function ? m_function : nullptr;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const Function> m_function;
};
