// kelvo_simulator: answers the program's block switches (0x50) and data requests (0x14) on a
// pseudo-terminal. It prints the line's path; point the program at it with KELVO_PORT_<n>=<path>.
//
//   kelvo_simulator [--blocks N] [--cables N] [--channel B:CH:U1,U2,U3,U4]... [--dead-block B]...
//                   [--archive N] [--quiet]
//
// Every channel of blocks 0..N-1 and cables 0..N-1 (channel = cable × 6 + sensor) answers words
// that the default calculation procedure turns into about 980..1010 (Ri = 100), each sensor a
// little apart; --channel sets one channel's words; a dead block answers no switch request.
// --archive also makes it the data-collection controller: it answers the service commands and
// keeps an archive of N records, silos 1..N, stamped with the time it started (clearing the
// archive takes 2 s).
// Each request is printed with its time.

#include "tools/simulator/PtyControllerSim.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

void Usage() {
    std::fprintf(stderr, "usage: kelvo_simulator [--blocks N] [--cables N] "
                         "[--channel BLOCK:CHANNEL:U1,U2,U3,U4]... [--dead-block BLOCK]... "
                         "[--archive N] [--quiet]\n");
    std::exit(2);
}

bool ParseChannel(const char* text, ControllerSim& sim) {
    unsigned block = 0, channel = 0, u[4] = {};
    if (std::sscanf(text, "%u:%u:%u,%u,%u,%u", &block, &channel, &u[0], &u[1], &u[2], &u[3]) != 6 ||
        block > 255 || channel > 65535) {
        return false;
    }
    for (unsigned w : u) {
        if (w > 65535) {
            return false;
        }
    }
    sim.SetChannel(
        std::uint8_t(block), std::uint16_t(channel),
        {std::uint16_t(u[0]), std::uint16_t(u[1]), std::uint16_t(u[2]), std::uint16_t(u[3])});
    return true;
}

std::string Hex(const SimBytes& bytes) {
    std::string text;
    char b[4];
    for (std::uint8_t x : bytes) {
        std::snprintf(b, sizeof b, " %02X", x);
        text += b;
    }
    return text;
}

// N records for silos 1..N, six temperatures each a little apart, stamped with the local time.
std::vector<SimArchiveRecord> MakeArchive(int count) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const SimTime2a stamp = SimTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                    local.tm_hour, local.tm_min, local.tm_sec);
    std::vector<SimArchiveRecord> records;
    for (int i = 0; i < count; ++i) {
        SimArchiveRecord r;
        for (int t = 0; t < 6; ++t) {
            r.temps[std::size_t(t)] = std::int8_t(10 + (i + t) % 15);
        }
        r.siloNo = std::uint32_t(i + 1);
        r.digits = 1;
        r.time = stamp;
        records.push_back(r);
    }
    return records;
}

} // namespace

int main(int argc, char** argv) {
    // Signals are taken by sigtimedwait below; block them before the simulator's thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    PtyControllerSim sim;
    int blocks = 4;
    int cables = 8;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--blocks") && i + 1 < argc) {
            blocks = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--cables") && i + 1 < argc) {
            cables = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--archive") && i + 1 < argc) {
            int records = std::atoi(argv[++i]);
            if (records < 0 || records > 65536) {
                Usage();
            }
            sim.ServeServiceFunctions();
            sim.SetAnswerDelay(0x04, 2000);
            sim.SetArchive(MakeArchive(records));
        } else if (!std::strcmp(argv[i], "--quiet")) {
            quiet = true;
        } else if (!std::strcmp(argv[i], "--channel") && i + 1 < argc) {
            // applied after the defaults below
            ++i;
        } else if (!std::strcmp(argv[i], "--dead-block") && i + 1 < argc) {
            int block = std::atoi(argv[++i]);
            if (block < 0 || block > 255) {
                Usage();
            }
            sim.SetBlockDead(std::uint8_t(block));
        } else {
            Usage();
        }
    }
    if (blocks < 0 || blocks > 256 || cables < 0 || cables * 6 > 65536) {
        Usage();
    }
    for (int b = 0; b < blocks; ++b) {
        for (int ch = 0; ch < cables * 6; ++ch) {
            // (U4 - 2 U3) / ((U1 - U2) / Ri) = 980 + ch mod 31 with Ri = 100
            std::uint16_t u4 = std::uint16_t(1000 + ch % 31);
            sim.SetChannel(std::uint8_t(b), std::uint16_t(ch), {300, 200, 10, u4});
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--channel")) {
            if (!ParseChannel(argv[++i], sim)) {
                Usage();
            }
        } else if (!std::strcmp(argv[i], "--blocks") || !std::strcmp(argv[i], "--cables") ||
                   !std::strcmp(argv[i], "--archive")) {
            ++i;
        }
    }

    sim.Start();
    std::printf("%s\n", sim.SlavePath().c_str());
    std::fflush(stdout);

    const auto start = SimClock::now();
    timespec tick{0, 100 * 1000 * 1000};
    while (sigtimedwait(&stopSignals, nullptr, &tick) < 0) {
        if (quiet) {
            continue;
        }
        for (const SimRequest& r : sim.TakeRequests()) {
            double ms = std::chrono::duration<double, std::milli>(r.time - start).count();
            std::printf("%10.1f ms  %s%s\n", ms, r.crcOk ? "" : "(bad checksum) ",
                        Hex(r.frame).c_str());
        }
        std::fflush(stdout);
    }
    sim.Stop();
    return 0;
}
