#include "fakes/FakePort.h"

#include "exchange/ExchangeErrors.h"
#include "model/base/Format.h"

namespace {

// Russian count endings as the port writes them: "2 байта", but "12 байт" and "5 байт".
std::string Ending(std::size_t n) {
    if ((n / 10) % 10 == 1) {
        return {};
    }
    std::size_t last = n % 10;
    return last >= 2 && last <= 4 ? "а" : "";
}

} // namespace

std::string ReceivedCountText(std::size_t received, std::size_t expected) {
    return Format("Принято %d байт%s ожидалось %d байт%s",
                  {received, Ending(received), expected, Ending(expected)});
}

void FakePort::Send(const std::uint8_t* buffer, std::size_t count) {
    if (!SendError.empty()) {
        throw EPortException(SendError);
    }
    Sent.emplace_back(buffer, buffer + count);
    if (OnSend) {
        OnSend(Sent.back());
    }
}

int FakePort::Read(std::uint8_t* buffer, std::size_t count) {
    ++ReadCalls;
    std::size_t n = 0;
    while (n < count && !m_rx.empty()) {
        buffer[n++] = m_rx.front();
        m_rx.pop_front();
    }
    BytesRead += int(n);
    if (n != count) {
        throw EPortException(ReceivedCountText(n, count));
    }
    return int(count);
}

void FakePort::Feed(const DynByteArray& bytes) {
    m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
}
