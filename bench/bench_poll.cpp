// A full poll of 32 cables × 6 sensors × 3 requests per measurement, all pauses 0, against the
// controller simulator on a pseudo-terminal through the program's serial port and the object tree.
//
// The figure that matters is the program's own time per data request: the poll's wall time less
// the time spent inside the port's Send and Read (the line and the simulator behind it), divided
// by the data requests. It must stay below 0.2 ms ("own_ms_per_request").
#include "exchange/CommPort.h"
#include "exchange/LocalBlockPoll.h"
#include "exchange/DevPollCable.h"
#include "fakes/TreeFixture.h"
#include "model/log/Log.h"
#include "tools/simulator/PtyControllerSim.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPortNumber = 78;
constexpr int kBlocks = 4;
constexpr int kCablesPerBlock = 8; // 32 cables
constexpr int kSensorsPerCable = 6;
constexpr int kPollsPerMeasure = 3;
constexpr int kDataRequests = kBlocks * kCablesPerBlock * kSensorsPerCable * kPollsPerMeasure;

// The port with a stopwatch around its two operations.
class TimedPort final : public IPortIO {
public:
    explicit TimedPort(IPortIO& port) : m_port(port) {}
    void Send(const std::uint8_t* buffer, std::size_t count) override {
        const auto start = Clock::now();
        m_port.Send(buffer, count);
        lineTime += Clock::now() - start;
    }
    int Read(std::uint8_t* buffer, std::size_t count) override {
        const auto start = Clock::now();
        struct Stop {
            TimedPort& self;
            Clock::time_point start;
            ~Stop() { self.lineTime += Clock::now() - start; }
        } stop{*this, start};
        return m_port.Read(buffer, count);
    }
    Clock::duration lineTime{};

private:
    IPortIO& m_port;
};

// The thread's side without a window: nothing to show, no pauses, never stopped.
class NoWindow final : public IPollHost {
public:
    bool StopRequested() const override { return false; }
    bool HastyStop() const override { return false; }
    void ShowStatus(const std::string&) override {}
    void InitProgress(int) override {}
    void StepProgress() override {}
    void Pause(std::uint16_t) override {}
};

// Log lines are handed over as the log hub takes them: appended under a lock.
class LineQueue {
public:
    LineQueue() {
        m_previous = SetLogSink([this](const std::string& text, int kind) {
            std::lock_guard lock(m_mutex);
            m_lines.emplace_back(kind, text);
        });
    }
    ~LineQueue() { SetLogSink(m_previous); }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_lines;
    LogSink m_previous;
};

void BM_FullPoll(benchmark::State& state) {
    const SiloBinTree tree(TreeShape({{0, 1, 2, 3}}, kCablesPerBlock, kSensorsPerCable));
    const TSiloBin& body = tree.GetSiloBin(0);
    ReadingRules rules = DefaultRules(); // the default calculation procedure
    rules.UseCheckSpeed = false;

    std::vector<std::unique_ptr<DevPollCable>> cables;
    std::vector<IPollCable*> list;
    for (int i = 0; i < body.DevCount(); ++i) {
        TDev& dev = body.GetDev(i);
        dev.SetSiloNo(PackSiloNo(std::to_string(i + 1)));
        for (int s = 0; s < dev.TITCount(); ++s)
            dev.GetTIT(s)->SetCalibration(0.0, 1.0, 100.0);
        cables.push_back(std::make_unique<DevPollCable>(dev, rules));
        list.push_back(cables.back().get());
    }

    PtyControllerSim sim;
    for (int block = 0; block < kBlocks; ++block)
        for (int channel = 0; channel < kCablesPerBlock * 6; ++channel)
            sim.SetChannel(std::uint8_t(block), std::uint16_t(channel),
                           {std::uint16_t(300 + channel), 200, 10, 1000});
    sim.Start();
    setenv(("KELVO_PORT_" + std::to_string(kPortNumber)).c_str(), sim.SlavePath().c_str(), 1);
    TCommPort port;
    port.SetNumber(kPortNumber);
    port.SetEnable(true);
    if (!port.Enable()) {
        state.SkipWithError(("port: " + port.Status()).c_str());
        return;
    }

    PollSettings settings;
    settings.PollsPerMeasure = kPollsPerMeasure;
    settings.SensorsPerCable = kSensorsPerCable;
    settings.DataTimeoutMs = 200;

    LineQueue lines;
    NoWindow host;
    TimedPort timed(port);
    Clock::duration total{};
    for (auto _ : state) {
        timed.lineTime = {};
        const auto start = Clock::now();
        LocalBlockPoll poll(timed, host, settings, list);
        poll.Execute();
        const auto elapsed = Clock::now() - start;
        total += elapsed - timed.lineTime;
        state.PauseTiming();
        lines.Clear();
        sim.ClearRequests();
        state.ResumeTiming();
    }
    const double ownMs = std::chrono::duration<double, std::milli>(total).count();
    state.counters["own_ms_per_request"] =
        ownMs / double(state.iterations()) / double(kDataRequests);
    state.counters["requests_per_poll"] = kDataRequests;
    port.SetEnable(false);
    sim.Stop();
}

} // namespace

BENCHMARK(BM_FullPoll)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
