#pragma once

#include <functional>

class QWidget;

// Runs `work` on a thread of its own and returns when it has ended, letting its exception
// through. Meanwhile the main thread goes on painting and serving timers and queued calls, but
// takes no input, so the operator cannot start another command halfway. A request to close
// `window` that arrives meanwhile (the window manager, SIGTERM, the end of the session) is held
// back and made again once the work has ended. When no thread can be started, the work runs on
// the calling thread instead.
//
// `work` must not touch widgets; it may read the model under a ModelReadGuard, which painting
// shares (a write guard taken on the main thread meanwhile waits for the work).
void RunBesideEventLoop(QWidget& window, const std::function<void()>& work);
