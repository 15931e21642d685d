#pragma once

#include "fakes/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A PostgreSQL server on 127.0.0.1 for the database tests that speaks just enough of the
// protocol (version 3, simple queries) to misbehave on cue. It refuses SSL and GSS encryption
// ('N'), then, by its mode:
//   SilentAfterLogin  lets the client in (AuthenticationOk, server_version, BackendKeyData,
//                     ReadyForQuery) and from then on reads and never answers, as a server or
//                     a connection pooler that queues its clients would;
//   RefusePassword    asks for a clear-text password and refuses it (SQLSTATE 28P01) `delay`
//                     after it came, then closes the connection;
//   Answering         lets the client in and answers every simple query: a SELECT with one text
//                     row (a server version for "SELECT version()"), anything else with its
//                     command tag. A query starting with the text given to Hold() waits for
//                     Release().
// Cancel requests are counted and closed. Everything runs on a thread of its own, so a client
// on any thread, the test's own included, is answered. The server stops by itself after
// `lifetime` (or when destroyed) and closes every connection, so a client still waiting on it
// sees the connection end rather than waiting for ever.
class FakePostgres {
public:
    enum class Mode { SilentAfterLogin, RefusePassword, Answering };

    explicit FakePostgres(Mode mode, std::chrono::milliseconds delay = {},
                          std::chrono::milliseconds lifetime = std::chrono::seconds(30))
        : m_mode(mode), m_delay(delay) {
        const LoopbackListener listener = ListenOnLoopback();
        m_listen = listener.socket;
        m_port = listener.port;
        if (m_listen < 0)
            return;
        m_thread = std::thread([this, lifetime] { Run(lifetime); });
    }
    ~FakePostgres() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    FakePostgres(const FakePostgres&) = delete;
    FakePostgres& operator=(const FakePostgres&) = delete;

    int Port() const { return m_port; } // 0: no socket could be made
    int Accepted() const { return m_accepted; }
    int LoggedIn() const { return m_loggedIn; }
    int Cancels() const { return m_cancels; }
    // The queries held back by Hold() so far.
    int Held() const { return m_heldCount; }

    void Hold(std::string prefix) {
        std::lock_guard lock(m_mutex);
        m_hold = std::move(prefix);
    }
    // Answers the queries held back, and those to come.
    void Release() { m_released = true; }

private:
    struct Client {
        int fd = -1;
        std::string in;
        bool started = false; // the start-up message has come
        std::optional<std::chrono::steady_clock::time_point> refuseAt;
        std::vector<std::string> held;
    };

    static void PutInt32(std::string& out, std::uint32_t value) {
        const std::uint32_t net = htonl(value);
        out.append(reinterpret_cast<const char*>(&net), 4);
    }
    static void PutInt16(std::string& out, std::uint16_t value) {
        const std::uint16_t net = htons(value);
        out.append(reinterpret_cast<const char*>(&net), 2);
    }
    static std::uint32_t Int32At(const std::string& in, std::size_t at) {
        std::uint32_t net = 0;
        std::memcpy(&net, in.data() + at, 4);
        return ntohl(net);
    }
    // A message: its type, its length (itself included), its body.
    static std::string Message(char type, const std::string& body) {
        std::string out(1, type);
        PutInt32(out, std::uint32_t(body.size() + 4));
        return out + body;
    }
    static std::string Text(const std::string& text) { return text + '\0'; }
    static std::string Parameter(const std::string& name, const std::string& value) {
        return Message('S', Text(name) + Text(value));
    }

    static void Send(int fd, const std::string& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += std::size_t(n);
        }
    }

    static std::string LoggedInMessages() {
        std::string out = Message('R', std::string(4, '\0')); // AuthenticationOk
        out += Parameter("server_version", "15.0");
        out += Parameter("server_encoding", "UTF8");
        out += Parameter("client_encoding", "UTF8");
        out += Parameter("standard_conforming_strings", "on");
        out += Parameter("integer_datetimes", "on");
        out += Parameter("DateStyle", "ISO, MDY");
        std::string key;
        PutInt32(key, 4242);
        PutInt32(key, 0x5eed);
        out += Message('K', key);
        return out + Message('Z', "I");
    }

    static std::string Answer(const std::string& query) {
        std::string word = query.substr(0, query.find_first_of(" \t\n;("));
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        std::string out;
        if (word == "SELECT") {
            std::string columns;
            PutInt16(columns, 1);
            columns += Text("x");
            PutInt32(columns, 0);          // table
            PutInt16(columns, 0);          // column
            PutInt32(columns, 25);         // text
            PutInt16(columns, 0xffff);     // variable length
            PutInt32(columns, 0xffffffff); // no modifier
            PutInt16(columns, 0);          // text format
            out += Message('T', columns);
            const std::string value =
                query.find("version()") != std::string::npos ? "PostgreSQL 15.0" : "t";
            std::string row;
            PutInt16(row, 1);
            PutInt32(row, std::uint32_t(value.size()));
            out += Message('D', row + value);
            out += Message('C', Text("SELECT 1"));
        } else {
            out += Message('C', Text(word == "CREATE" ? "CREATE TABLE" : word));
        }
        return out + Message('Z', "I");
    }

    // Handles what `client` has sent; false when the connection is to close.
    bool Serve(Client& client) {
        for (;;) {
            if (!client.started) {
                if (client.in.size() < 8)
                    return true;
                const std::uint32_t length = Int32At(client.in, 0);
                if (length < 8 || length > 10000)
                    return false;
                if (client.in.size() < length)
                    return true;
                const std::uint32_t code = Int32At(client.in, 4);
                client.in.erase(0, length);
                if (code == 80877103 || code == 80877104) { // SSL, GSS encryption
                    Send(client.fd, "N");
                    continue;
                }
                if (code == 80877102) { // a cancel request
                    ++m_cancels;
                    return false;
                }
                client.started = true;
                if (m_mode == Mode::RefusePassword) {
                    std::string body;
                    PutInt32(body, 3);
                    Send(client.fd, Message('R', body));
                } else {
                    ++m_loggedIn;
                    Send(client.fd, LoggedInMessages());
                }
                continue;
            }
            if (client.in.size() < 5)
                return true;
            const std::uint32_t length = Int32At(client.in, 1);
            if (client.in.size() < length + 1)
                return true;
            const char type = client.in[0];
            std::string body = client.in.substr(5, length - 4);
            client.in.erase(0, length + 1);
            if (type == 'X')
                return false;
            if (m_mode == Mode::RefusePassword && type == 'p') {
                client.refuseAt = std::chrono::steady_clock::now() + m_delay;
            } else if (m_mode == Mode::Answering && type == 'Q') {
                const std::string query = body.substr(0, body.find('\0'));
                bool hold = false;
                {
                    std::lock_guard lock(m_mutex);
                    hold = !m_hold.empty() && query.rfind(m_hold, 0) == 0;
                }
                if (hold && !m_released) {
                    ++m_heldCount;
                    client.held.push_back(query);
                } else {
                    Send(client.fd, Answer(query));
                }
            }
        }
    }

    void Run(std::chrono::milliseconds lifetime) {
        const auto end = std::chrono::steady_clock::now() + lifetime;
        std::vector<Client> clients;
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const Client& client : clients)
                fds.push_back({client.fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 10);
            if (fds[0].revents & POLLIN) {
                const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    ++m_accepted;
                    Client client;
                    client.fd = fd;
                    clients.push_back(std::move(client));
                }
            }
            const auto now = std::chrono::steady_clock::now();
            for (std::size_t i = 1; i < fds.size(); ++i) {
                Client& client = clients[i - 1];
                bool open = true;
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    char buffer[4096];
                    const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
                    if (got <= 0)
                        open = false;
                    else
                        client.in.append(buffer, std::size_t(got));
                    open = open && Serve(client);
                }
                if (open && client.refuseAt && now >= *client.refuseAt) {
                    std::string body = "SFATAL";
                    body += '\0';
                    body += "VFATAL";
                    body += '\0';
                    body += "C28P01";
                    body += '\0';
                    body += "Mpassword authentication failed for user \"u\"";
                    body += '\0';
                    body += '\0';
                    Send(client.fd, Message('E', body));
                    open = false;
                }
                if (open && m_released && !client.held.empty()) {
                    for (const std::string& query : client.held)
                        Send(client.fd, Answer(query));
                    client.held.clear();
                }
                if (!open) {
                    ::close(client.fd);
                    client.fd = -1;
                }
            }
            std::erase_if(clients, [](const Client& client) { return client.fd < 0; });
        }
        for (const Client& client : clients)
            ::close(client.fd);
    }

    Mode m_mode;
    std::chrono::milliseconds m_delay;
    int m_listen = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::string m_hold; // under m_mutex
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_loggedIn{0};
    std::atomic<int> m_cancels{0};
    std::atomic<int> m_heldCount{0};
    std::thread m_thread;
};
