#pragma once

#include "model/base/KelvoError.h"

#include <concepts>
#include <functional>
#include <utility>

// Leaves a command quietly: the error handlers pass it without a log line or a box.
class SilentAbort : public Exception {
public:
    SilentAbort() : Exception("Operation aborted") {}

protected:
    explicit SilentAbort(std::string message) : Exception(std::move(message)) {}
};

// A data-file write that failed and has been logged; its message is that line, for a box that
// asks what to do about it.
class ESaveFailed : public SilentAbort {
public:
    explicit ESaveFailed(std::string line) : SilentAbort(std::move(line)) {}
};

// The end of an error that no command handled: a log line of kind 4 with its message and no box;
// a SilentAbort passes without a line. Call it only inside a catch block.
void HandleCurrentException() noexcept;

// Wraps a slot so that no exception reaches Qt's event dispatch: every error ends in
// HandleCurrentException. The wrapper takes the signal's arguments the slot can take, so it
// connects like the slot itself: connect(action, &QAction::triggered, this, guarded([this] {..})).
template <class F> auto guarded(F function) {
    return [function = std::move(function)](
               auto&&... args) -> void requires std::invocable<const F&, decltype(args)...> {
        try {
            std::invoke(function, std::forward<decltype(args)>(args)...);
        } catch (...) {
            HandleCurrentException();
        }
    };
}
