#pragma once

#include "exchange/PortIO.h"

#include <string>

// A minimal port on the slave side of a pseudo-terminal (the controller simulator's line): raw
// bytes, a receive purge before every send (as the program's port does), and a read that waits
// at most readConstantMs + readPerByteMs × count for all its bytes, like the serial port's total
// read time-out. Raises EPortException as the serial port does.
class PtyPort : public IPortIO {
public:
    explicit PtyPort(const std::string& path, int readConstantMs = 50, int readPerByteMs = 5);
    ~PtyPort() override;
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    void Send(const std::uint8_t* buffer, std::size_t count) override;
    int Read(std::uint8_t* buffer, std::size_t count) override;

    void SetReadTimeout(int readConstantMs, int readPerByteMs);

private:
    int m_fd = -1;
    int m_readConstantMs;
    int m_readPerByteMs;
};
