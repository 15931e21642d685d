#pragma once

#include "exchange/PortIO.h"
#include "model/base/Bytes.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class ControllerSim;

// An in-memory port for unit tests of the frame layer and the polls. What the "controller" says
// is fed in advance (Feed), from a hook that sees every sent frame (OnSend), or by the controller
// simulator (ServeFrom). A read takes bytes from the front of the queue; when fewer than asked
// are there, it takes what there is and raises EPortException at once, as a real port does after
// its time-out: silence costs no time here.
class FakePort : public IPortIO {
public:
    void Send(const std::uint8_t* buffer, std::size_t count) override;
    int Read(std::uint8_t* buffer, std::size_t count) override;

    void Feed(const DynByteArray& bytes);
    std::size_t Pending() const { return m_rx.size(); }

    // Every send from now on goes to `sim`, and what it sends back is fed. Unread bytes stay
    // queued across sends, as in a port that does not clear its receive buffer. `sim` must
    // outlive the port's use.
    void ServeFrom(ControllerSim& sim);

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
