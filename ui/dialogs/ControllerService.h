#pragma once

#include "model/base/Bytes.h"
#include "model/base/DateTime.h"

#include <cstdint>

class IPortIO;

// The controller service commands as the controllers dialog sends them. The real one runs the
// commands on the main window's port; tests put in one that records the blocks and plays answers
// and errors. Every call blocks until the controller answers or the command's time-out expires;
// an error goes to the caller as the command raised it.
class ControllerService {
public:
    virtual ~ControllerService() = default;

    // The answering controller's address (asked on the broadcast address).
    virtual std::uint8_t ReadControllerID() = 0;
    // Returns the address that answered.
    virtual std::uint8_t SetControllerAddress(std::uint8_t addr, std::uint8_t newAddr) = 0;
    // 0 when the answer's time does not decode.
    virtual TDateTime ReadControllerTime(std::uint8_t addr) = 0;
    virtual void SetControllerTime(std::uint8_t addr, TDateTime time) = 0;
    // `timeOutSec`: whole seconds the controller may take to clear its archive.
    virtual void ClearMeasArchive(std::uint8_t addr, std::uint16_t timeOutSec) = 0;
    // Sends the read block; returns the answer's bytes from 8 on.
    virtual DynByteArray ReadControllerParam(std::uint8_t addr, const DynByteArray& block) = 0;
    virtual void SetControllerParam(std::uint8_t addr, const DynByteArray& block) = 0;
};

// The commands on a port (the main window's, which SharedPort also names). Clearing shows the
// wait cursor for as long as it runs.
class RControlService final : public ControllerService {
public:
    explicit RControlService(IPortIO& port) : m_port(port) {}

    std::uint8_t ReadControllerID() override;
    std::uint8_t SetControllerAddress(std::uint8_t addr, std::uint8_t newAddr) override;
    TDateTime ReadControllerTime(std::uint8_t addr) override;
    void SetControllerTime(std::uint8_t addr, TDateTime time) override;
    void ClearMeasArchive(std::uint8_t addr, std::uint16_t timeOutSec) override;
    DynByteArray ReadControllerParam(std::uint8_t addr, const DynByteArray& block) override;
    void SetControllerParam(std::uint8_t addr, const DynByteArray& block) override;

private:
    IPortIO& m_port;
};
