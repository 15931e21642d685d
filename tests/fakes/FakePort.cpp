/*
 * Implements the in-memory port: each send is recorded and may trigger a hook that feeds an
 * answer, and reads drain queued bytes in order.
 */
#include "fakes/FakePort.h"

#include "exchange/CommPort.h"
#include "exchange/ExchangeErrors.h"
#include "tools/simulator/ControllerSim.h"

void FakePort::Send(const std::uint8_t* buffer, std::size_t count) {
    if (!SendError.empty()) {
        throw EPortException(SendError);
    }
    // Recorded before OnSend, so the hook sees this frame as Sent.back().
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
    // Asking for 4 with 3 queued still takes those 3 and counts them in BytesRead before throwing.
    if (n != count) {
        throw EPortException(ShortReadText(n, count));
    }
    return int(count);
}

void FakePort::Feed(const DynByteArray& bytes) {
    m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
}

void FakePort::ServeFrom(ControllerSim& sim) {
    OnSend = [this, &sim](const DynByteArray& sent) { Feed(sim.Answer(sent)); };
}
