#pragma once

#include "exchange/PortIO.h"

#include <cstdint>
#include <string>
#include <vector>

// A minimal port on the slave side of a pseudo-terminal (the controller simulator's line): raw
// bytes, a receive purge before every send (as the program's port does), and a read that waits
// at most readConstantMs + readPerByteMs × count for all its bytes, like the serial port's total
// read time-out. Raises EPortException as the serial port does. Received bytes are taken from
// the line in chunks and handed out from a small queue, as a driver's input queue would, so the
// leader search's one-byte reads cost no system call each.
class PtyPort : public IPortIO {
public:
    explicit PtyPort(const std::string& path, int readConstantMs = 50, int readPerByteMs = 5);
    ~PtyPort() override;
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    void Send(const std::uint8_t* buffer, std::size_t count) override;
    int Read(std::uint8_t* buffer, std::size_t count) override;

    void SetReadTimeout(int readConstantMs, int readPerByteMs);
    void SetPurgeOnSend(bool purge) { m_purgeOnSend = purge; }

private:
    bool Fill(int waitMs); // false when the line is gone

    int m_fd = -1;
    std::vector<std::uint8_t> m_queue;
    std::size_t m_head = 0; // next byte of m_queue to hand out
    int m_readConstantMs;
    int m_readPerByteMs;
    bool m_purgeOnSend = true;
};
