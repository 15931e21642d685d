// FT3 exchanges per second between the frame layer and the controller simulator over a
// pseudo-terminal, with no pauses: the program's own cost per exchange, which must stay far below
// the line's (a 0x14 request and answer take about 4 ms at 115,200 baud). Goal: 5,000/s or more.
// Needs the test doubles (configure with the tests on).

#include "exchange/FT3Share.h"
#include "exchange/PollRequests.h"
#include "fakes/PtyPort.h"
#include "tools/simulator/PtyControllerSim.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// One 0x14 request and answer per iteration, the way the poll sends them.
void BM_Exchange14OverPty(benchmark::State& state) {
    PtyControllerSim sim;
    sim.SetChannel(0, 22, {300, 200, 10, 1000});
    sim.Start();
    PtyPort port(sim.SlavePath(), 100, 5);
    port.SetPurgeOnSend(state.range(0) != 0);
    DynByteArray on = MakeSwitchPayload(0, true, 0);
    MakePackageFT31(on, 0);
    ExchangeFT3TO(port, on, 700);

    DynByteArray request = MakeDataRequestPayload(3, 4); // channel 22
    MakePackageFT31(request, 0);
    DynByteArray buf;
    for (auto _ : state) {
        buf = request;
        ExchangeFT3TO(port, buf, 700);
        benchmark::DoNotOptimize(GetAddrCH_14(buf));
    }
    state.SetItemsProcessed(state.iterations());
    sim.Stop();
}
BENCHMARK(BM_Exchange14OverPty)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The frame work alone: framing the request, checking and extracting the answer.
void BM_FrameAndExtract14(benchmark::State& state) {
    const DynByteArray payload = MakeDataRequestPayload(3, 4); // channel 22 (0x16)
    const DynByteArray answer = SimFrame({0x88, 0xFA, 0x01, 0x00, 0x00, 0x14, 0x01, 0x16, 0x00,
                                          0xA2, 0x2C, 0x01, 0xC8, 0x00, 0x0A, 0x00, 0xE8, 0x03});
    DynByteArray buf;
    for (auto _ : state) {
        buf = payload;
        MakePackageFT31(buf, 0);
        benchmark::DoNotOptimize(buf.data());
        buf = answer;
        ExtractPackageFT31(buf);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameAndExtract14);

// The floor set by the pseudo-terminal and the scheduler alone: 20 bytes out, 25 bytes back
// from a bare echo thread, with no framing, no checks and no simulator logic. The exchange above
// is measured against this.
void BM_PtyRoundTripFloor(benchmark::State& state) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        std::uint8_t in[64];
        std::uint8_t out[25] = {};
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && ::read(master, in, sizeof in) > 0) {
                [[maybe_unused]] auto n = ::write(master, out, sizeof out);
            }
        }
    });
    std::uint8_t request[20] = {};
    std::uint8_t answer[64];
    for (auto _ : state) {
        [[maybe_unused]] auto n = ::write(slave, request, sizeof request);
        std::size_t got = 0;
        while (got < 25) {
            pollfd p{slave, POLLIN, 0};
            ::poll(&p, 1, 1000);
            ssize_t r = ::read(slave, answer, sizeof answer);
            got += r > 0 ? std::size_t(r) : 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
    stop = true;
    peer.join();
    ::close(slave);
    ::close(master);
}
BENCHMARK(BM_PtyRoundTripFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
