#pragma once

// Shared by the fuzz targets and by their replays in the tests: a quiet run-time (no log files,
// a fixed clock) and the rule for what counts as a finding.
//
// A reader may refuse bad input with one of the program's own exceptions (class Exception and
// its kin): that is the expected outcome and the targets catch it. Anything else is a finding:
// a sanitizer report, a crash, a foreign exception (std::bad_alloc, std::out_of_range, ...)
// escaping the target, or a broken promise that a target checks with KELVO_FUZZ_CHECK.

#include "model/base/Cp1251.h"
#include "model/base/DateTime.h"
#include "model/log/Log.h"
#include "model/log/LogFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// Error lines, which may quote the input, are turned into code page 1251 as the log writer would;
// every posted line is then dropped (the data and trace lines, our own hex dumps, not even
// converted: that would only slow the run). Named logs go to a folder that does not exist, so
// their writes fail the way a full disk would and nothing is written; the clock stands still.
inline void QuietRunTime() {
    static const bool done = [] {
        SetLogSink([](const std::string& text, int kind) {
            if (kind == lkError)
                (void)Utf8ToCp1251(text);
        });
        SetLogFolderProvider([] { return std::string("/nonexistent/kelvo-fuzz"); });
        SetClockForTesting([] { return TDateTime(46005.5); }); // 14.12.2025 12:00
        return true;
    }();
    (void)done;
}

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
    std::abort();
}

} // namespace fuzz

#define KELVO_FUZZ_CHECK(cond)                                                                  \
    do {                                                                                        \
        if (!(cond))                                                                            \
            ::fuzz::Fail(#cond, __FILE__, __LINE__);                                            \
    } while (0)
