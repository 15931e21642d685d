#pragma once

#include "fakes/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// A TCP server on 127.0.0.1 for the database tests. With a target port it hands every
// connection on to the server there, both ways, until Stall(): from then on it reads and sends
// nothing more, new connections included, while every socket stays open, as a server that hangs
// or a network that drops everything would, until Resume(). Without a target it accepts and never
// answers at all. It stops by itself after `lifetime` (or when destroyed) and closes every socket,
// so a client still waiting on it sees the connection end.
class StallingProxy {
public:
    explicit StallingProxy(int targetPort = 0,
                           std::chrono::milliseconds lifetime = std::chrono::seconds(30))
        : m_target(targetPort) {
        const LoopbackListener listener = ListenOnLoopback();
        m_listen = listener.socket;
        m_port = listener.port;
        if (m_listen < 0)
            return;
        m_thread = std::thread([this, lifetime] { Run(lifetime); });
    }
    ~StallingProxy() { Stop(); }
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    int Port() const { return m_port; } // 0: no socket could be made
    void Stall() { m_stalled = true; }
    // Forwards again what waited meanwhile, both ways.
    void Resume() { m_stalled = false; }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
    }
    int Accepted() const { return m_accepted; }

private:
    struct Pair {
        int client = -1;
        int server = -1; // -1 without a target
    };

    static int ConnectTo(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(port));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    // Copies what `from` has to `to`; false when `from` has ended or a side failed.
    static bool Forward(int from, int to) {
        char buffer[65536];
        const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t n = ::send(to, buffer + sent, std::size_t(got - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    void Run(std::chrono::milliseconds lifetime) {
        const auto end = std::chrono::steady_clock::now() + lifetime;
        std::vector<Pair> pairs;
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            const bool forwarding = m_target > 0 && !m_stalled;
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            if (forwarding)
                for (const Pair& pair : pairs)
                    if (pair.client >= 0) {
                        fds.push_back({pair.client, POLLIN, 0});
                        fds.push_back({pair.server, POLLIN, 0});
                    }
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    ++m_accepted;
                    pairs.push_back({client, m_target > 0 ? ConnectTo(m_target) : -1});
                }
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                for (Pair& pair : pairs) {
                    const bool fromClient = pair.client == fds[i].fd;
                    if (!fromClient && pair.server != fds[i].fd)
                        continue;
                    if (!Forward(fds[i].fd, fromClient ? pair.server : pair.client)) {
                        ::close(pair.client);
                        ::close(pair.server);
                        pair = {};
                    }
                    break;
                }
            }
        }
        for (const Pair& pair : pairs) {
            if (pair.client >= 0)
                ::close(pair.client);
            if (pair.server >= 0)
                ::close(pair.server);
        }
    }

    int m_target = 0;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stalled{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};
