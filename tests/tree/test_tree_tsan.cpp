// A polling worker changes sensors while painting reads them: run under ThreadSanitizer, any
// access to a sensor's values, flags or point lists outside the model lock is reported as a race.
#include "fakes/TreeFixture.h"
#include "model/base/DateTime.h"
#include "model/log/Log.h"
#include "model/tree/ModelLock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

// A plain program rather than a Qt Test: Qt is not built with ThreadSanitizer, and Qt Test's own
// watchdog thread would be reported instead of our code.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::exit(1);                                                                          \
        }                                                                                          \
    } while (false)

namespace {

void Configure() {
    SetLogSink([](const std::string&, int) {});
    SetSpeedTraceWriterForTesting([](const std::string&) {});
}

void WriterAndReaders() {
    const SiloBinTree tree(TreeShape({{0, 1}, {2}}, 3, 6));
    ReadingRules rules = DefaultRules();
    rules.UseCheckSpeed = true;
    rules.CheckSpeed = 0.5;
    rules.AvgPeriod = 60;
    std::vector<TTIT*> sensors;
    for (const TSiloBin* bin : tree) {
        for (int d = 0; d < bin->DevCount(); ++d) {
            for (int s = 0; s < bin->GetDev(d).TITCount(); ++s) {
                sensors.push_back(bin->GetDev(d).GetTIT(s));
            }
        }
    }
    CHECK(sensors.size() == 54);

    constexpr int kRounds = 24;
    const TDateTime start = 45301.0; // 2024-01-10
    std::atomic<bool> done{false};
    std::atomic<int> walks{0};

    // The worker's calls, as a poll makes them; every fifth round also deletes a point and
    // changes a calibration, the way the main thread does between polls.
    std::thread writer([&] {
        for (int round = 0; round < kRounds; ++round) {
            const TDateTime stamp = start + round * 0.3; // a few polls a day, over a week
            for (size_t i = 0; i < sensors.size(); ++i) {
                TTIT& tit = *sensors[i];
                tit.ClearValues();
                const int u4 = 1000 + int(i) * 7 + round * 11;
                const DynByteArray payload{0x2C,
                                           0x01,
                                           0xC8,
                                           0x00,
                                           0x0A,
                                           0x00,
                                           std::uint8_t(u4 & 0xFF),
                                           std::uint8_t(u4 >> 8)};
                tit.AddMeasurement(payload, stamp, rules);
                if (i % 5 == 0) {
                    tit.SetValid(false);
                }
                tit.AddArchPoint(stamp, rules);
                if (round % 5 == 4 && i % 9 == 0) {
                    tit.DeleteArchPoint(0, rules);
                    tit.SetCalibration(0.5, 0.1, 900.0);
                    tit.AddValue(true, 12.5, stamp, rules);
                }
            }
        }
        done = true;
    });

    auto walk = [&] {
        double sum = 0.0;
        std::size_t texts = 0;
        do {
            {
                ModelReadGuard guard;
                for (const TTIT* tit : sensors) {
                    sum += tit->Value() + tit->LastTime() + tit->Flags();
                    texts += tit->ValueText(rules).size();
                    sum += tit->IsValid() + tit->IsOverTmax(rules) + tit->SpeedAlarm();
                    for (const ArchPoint& p : tit->Arch()) {
                        sum += p.Value;
                    }
                    for (const ArchPoint& p : tit->Avg()) {
                        sum += p.Time;
                    }
                    if (const ArchPoint* last = tit->GetArchPoint(tit->ArchCount() - 1)) {
                        sum += last->Value;
                    }
                }
                ++walks;
            }
            // Painting reads now and then; a reader spinning on the lock would starve the worker
            // (the lock lets a reader in while another reader holds it), badly so when the
            // machine has fewer free cores than threads here.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        } while (!done);
        return std::isfinite(sum) && texts > 0;
    };
    bool otherOk = false;
    std::thread otherReader([&] { otherOk = walk(); });
    const bool ok = walk();
    writer.join();
    otherReader.join();
    CHECK(ok);
    CHECK(otherOk);
    CHECK(walks >= 2);

    ModelReadGuard guard;
    for (size_t i = 0; i < sensors.size(); ++i) {
        const int deleted = i % 9 == 0 ? kRounds / 5 : 0;
        CHECK(sensors[i]->ArchCount() == kRounds - deleted);
    }
}

} // namespace

int main() {
    Configure();
    WriterAndReaders();
    SetLogSink({});
    SetSpeedTraceWriterForTesting({});
    std::puts("test_tree_tsan: passed");
    return 0;
}
