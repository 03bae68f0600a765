#pragma once
// A simulated keyboard and mouse, each with its own link on its feature collection, and pauses
// recorded.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "device/CommandTable.h"
#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "device/Sleeper.h"
#include "sim/Simulator.h"

using Bytes = std::vector<std::uint8_t>;

// The 41-byte report of one command as the device should see it.
inline Bytes CommandReport(std::uint8_t command, std::uint8_t seq, std::uint8_t sub, int address,
                           const Bytes& payload, int length = -1) {
    Bytes r(41, 0);
    r[0] = 6;
    r[2] = 1;
    r[3] = command;
    r[4] = seq;
    r[5] = sub;
    r[6] = static_cast<std::uint8_t>(address & 0xFF);
    r[7] = static_cast<std::uint8_t>((address >> 8) & 0xFF);
    r[8] = static_cast<std::uint8_t>(length < 0 ? payload.size() : length);
    for (std::size_t i = 0; i < payload.size(); ++i) r[9 + i] = payload[i];
    return r;
}

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        keyboard = &sim->AddDevice(SimDeviceKind::Keyboard);
        mouse = &sim->AddDevice(SimDeviceKind::Mouse);
        kbLink.UseHid(HidOpen(keyboard->FeaturePath(), HidAccess::Write));
        mouseLink.UseHid(HidOpen(mouse->FeaturePath(), HidAccess::Write));
    }
    // One command on a link, given by its parts.
    static int SendCommand(DeviceLink& link, std::uint8_t command, std::uint8_t sub, int address,
                           int length, const std::uint8_t* payload = nullptr) {
        return link.Send(MakeCommand(command, sub, address, length, payload));
    }
    // Feature sets of one device, in order.
    std::vector<Bytes> SetsTo(const SimDevice& d) const {
        std::vector<Bytes> out;
        for (const auto& e : sim->Log()) {
            if (e.direction == SimDirection::SetFeature && e.device == d.Name()) {
                out.push_back(e.bytes);
            }
        }
        return out;
    }
    // Command bytes (3) of every set, for order checks.
    std::vector<int> Commands() const {
        std::vector<int> out;
        for (const auto& r : sim->SentReports()) out.push_back(r[3]);
        return out;
    }

    ScopedSimulator sim;
    RecordingSleeper sleeper;
    SimDevice* keyboard = nullptr;
    SimDevice* mouse = nullptr;
    // After the simulator: they close what they opened before it goes.
    DeviceLink kbLink{KeyBank::Keyboard};
    DeviceLink mouseLink{KeyBank::Mouse};
};
