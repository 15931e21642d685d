/*
 * Implements RControlService by passing each controller command to the free function of the same
 * name, always on the port given at construction. ClearMeasArchive adds a wait cursor for as long
 * as the command runs. ReadControllerParam works on a copy of the block and returns that copy.
 */
#include "ui/dialogs/ControllerService.h"

#include "exchange/RControl.h"
#include "exchange/window/WaitCursorHook.h"

std::uint8_t RControlService::ReadControllerID() {
    return ::ReadControllerID(m_port);
}

std::uint8_t RControlService::SetControllerAddress(std::uint8_t addr, std::uint8_t newAddr) {
    ::SetControllerAddress(m_port, addr, newAddr);
    // Returns `addr`, the address the command was sent to, as the caller gave it.
    return addr;
}

TDateTime RControlService::ReadControllerTime(std::uint8_t addr) {
    return ::ReadControllerTime(m_port, addr);
}

void RControlService::SetControllerTime(std::uint8_t addr, TDateTime time) {
    ::SetControllerTime(m_port, addr, time);
}

void RControlService::ClearMeasArchive(std::uint8_t addr, std::uint16_t timeOutSec) {
    // The hook lives until the call returns, so the wait cursor lasts exactly as long as the
    // clearing.
    WaitCursorHook busy;
    ::ClearMeasArchive(m_port, addr, timeOutSec, &busy);
}

DynByteArray RControlService::ReadControllerParam(std::uint8_t addr, const DynByteArray& block) {
    // The command fills the array in place, so it gets a copy and the caller's block stays as it
    // was.
    DynByteArray data = block;
    ::ReadControllerParam(m_port, addr, &data);
    return data;
}

void RControlService::SetControllerParam(std::uint8_t addr, const DynByteArray& block) {
    ::SetControllerParam(m_port, addr, &block);
}
