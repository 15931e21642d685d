// A running copy of the program reduced to its port and the hand-over, driven through stdin so a
// test can run several copies side by side. One answer line per command:
//   take               take the port                           -> "ok"
//   choose <n>         Port.Number := n, then take             -> "ok"
//   status             "COM<n> - <status>"
//   enabled            "1" or "0"
//   received           release requests received from others
//   poll <hold> <n>    a poll on a worker thread: one exchange that holds the exchange lock for
//                      <hold> ms, then n more requests 20 ms apart      -> "ok"
//   pollstate          "idle", "holding", "running" or "ended <failed> <logged>"
//   quit
// Arguments: the port number (default 3) and the longest wait for the other copies' answers in
// ms (default the program's own). The device comes from KELVO_PORT_<n>, the socket folder from
// KELVO_HANDOVER_DIR.
#include "exchange/CommPort.h"
#include "exchange/ExchangeErrors.h"
#include "exchange/ExchangeLock.h"
#include "model/log/Log.h"
#include "ui/PortHandover.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void Answer(const std::string& line) {
    std::cout << line << std::endl;
}

struct Poll {
    std::thread worker;
    std::atomic<int> state{0}; // 0 idle, 1 holding, 2 running, 3 ended
    std::atomic<int> failed{0};
    std::atomic<int> logged{0};
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Poll poll;
    SetLogSink([&poll](const std::string&, int kind) {
        if (kind == lkError)
            ++poll.logged;
    });

    const int waitMs = argc > 2 ? std::stoi(argv[2]) : PortHandover::kWaitMs;
    TCommPort port;
    port.SetNumber(std::uint8_t(argc > 1 ? std::stoi(argv[1]) : 3));
    PortHandover* handover = nullptr;
    PortHandover receiver([&](int number) {
        if (number == port.Number())
            SwitchPortActive(port, handover, false, waitMs);
    });
    handover = &receiver;
    receiver.Start(PortHandoverFolder());

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(chunk, std::size_t(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const std::string verb = line.substr(0, line.find(' '));
            const std::string rest = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
            if (verb == "take") {
                SwitchPortActive(port, handover, true, waitMs);
                Answer("ok");
            } else if (verb == "choose") {
                port.SetNumber(std::uint8_t(std::stoi(rest)));
                SwitchPortActive(port, handover, true, waitMs);
                Answer("ok");
            } else if (verb == "status") {
                Answer("COM" + std::to_string(port.Number()) + " - " + port.Status());
            } else if (verb == "enabled") {
                Answer(port.Enable() ? "1" : "0");
            } else if (verb == "received") {
                Answer(std::to_string(receiver.RequestsReceived()));
            } else if (verb == "poll") {
                const int holdMs = std::stoi(rest);
                const int requests = std::stoi(rest.substr(rest.find(' ') + 1));
                poll.worker = std::thread([&poll, &port, holdMs, requests] {
                    const std::uint8_t byte = 0x55;
                    auto request = [&] {
                        try {
                            port.Send(&byte, 1);
                        } catch (const Exception& e) {
                            ++poll.failed;
                            PostLog(e.what(), lkError);
                        }
                    };
                    {
                        ExchangeGuard guard(ExchangeLock());
                        poll.state = 1;
                        request();
                        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                    }
                    poll.state = 2;
                    // A poll pauses between its requests, which lets a waiting close in.
                    for (int i = 0; i < requests; ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        request();
                    }
                    poll.state = 3;
                });
                Answer("ok");
            } else if (verb == "pollstate") {
                static const char* const kStates[] = {"idle", "holding", "running"};
                const int state = poll.state;
                Answer(state < 3 ? std::string(kStates[state])
                                 : "ended " + std::to_string(poll.failed) + " " +
                                       std::to_string(poll.logged));
            } else if (verb == "quit") {
                app.quit();
            } else {
                Answer("?");
            }
        }
    });
    const int rc = app.exec();
    if (poll.worker.joinable())
        poll.worker.join();
    return rc;
}
