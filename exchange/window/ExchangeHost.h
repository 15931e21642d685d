#pragma once

#include <QString>

// What a worker of the polling window needs of its window: the status line, the progress bar and
// the end of the work. The worker reaches it only from the main thread: the first three through
// its synchronised calls (TBaseSendTH::Synchronize), the end call queued.
class ExchangeHost {
public:
    virtual void ShowStatus(const QString& text) = 0;
    // Maximum 0 leaves an empty bar.
    virtual void SetProgressMax(int maximum) = 0;
    virtual void StepProgress() = 0;
    // The bar as a round for work of unknown length: position + 1, back to 0 after
    // `period` - 1; the maximum stays.
    virtual void StepProgressRound(int period) = 0;
    // The work has run to its end (or stopped at a request): the window closes unless a stop is
    // under way.
    virtual void PollEnded() = 0;

protected:
    ~ExchangeHost() = default;
};
