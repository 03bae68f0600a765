#pragma once
// The readers of the request blocks' opcodes; the tries of one read belong to the transport.
#include <cstdint>

#include "device/DeviceRequest.h"

int ReadKeyAssignment(DeviceRequest& request, bool knob);
int ReadColourTable(DeviceRequest& request);
int ReadLightingRecord(DeviceRequest& request);
