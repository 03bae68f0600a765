/*
 * Assigning a fresh request clears everything, so the three header bytes are kept aside.
 */
#include "device/DeviceRequest.h"

void DeviceRequest::ClearParameters() {
    const std::uint8_t op = opcode, sub = subOp, ph = phase;
    *this = DeviceRequest{};
    opcode = op;
    subOp = sub;
    phase = ph;
}
