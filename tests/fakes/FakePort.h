#pragma once

#include "exchange/PortIO.h"
#include "model/base/Bytes.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// "Принято %d байт%s ожидалось %d байт%s": the text a port raises when a read ends short.
std::string ReceivedCountText(std::size_t received, std::size_t expected);

// An in-memory port for unit tests of the frame layer. What the "controller" says is fed in
// advance (Feed) or from a hook that sees every sent frame (OnSend). A read takes bytes from the
// front of the queue; when fewer than asked are there, it takes what there is and raises
// EPortException, as a real port does after its time-out.
class FakePort : public IPortIO {
public:
    void Send(const std::uint8_t* buffer, std::size_t count) override;
    int Read(std::uint8_t* buffer, std::size_t count) override;

    void Feed(const DynByteArray& bytes);
    std::size_t Pending() const { return m_rx.size(); }

    // Runs after each successful send with the sent bytes; may Feed an answer.
    std::function<void(const DynByteArray& sent)> OnSend;
    // Non-empty: every send fails with EPortException carrying this text.
    std::string SendError;

    std::vector<DynByteArray> Sent;
    int ReadCalls = 0; // number of Read calls
    int BytesRead = 0; // bytes handed out by Read

private:
    std::deque<std::uint8_t> m_rx;
};
