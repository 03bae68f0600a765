#pragma once
// The program's handle on the Bluetooth LE bridge, the outside component that carries command
// reports to a keyboard linked over Bluetooth LE as hexadecimal text. By default there is no
// bridge, as when creating it failed: every call through it gives 0. Tests install a simulated
// one (sim/).
#include <cstdint>
#include <memory>
#include <string>

class BleBridge {
public:
    virtual ~BleBridge() = default;
    // Each call returns false when the bridge reported a failure; the value is then not used.
    virtual bool Connect(const std::string& names, std::int32_t windowHandle,
                         std::int32_t messageNumber) = 0;
    virtual bool GetStatus(std::int16_t& status) = 0;
    virtual bool SendHexReport(const std::string& text, std::int16_t& result) = 0;
};

// The process-wide bridge object; null while there is none.
std::shared_ptr<BleBridge> BleBridgeObject();
void SetBleBridgeObject(std::shared_ptr<BleBridge> bridge);

// Calls into the bridge. No bridge, or a failure it reports, gives 0.
int BleConnect(const std::string& names, std::int32_t windowHandle, std::int32_t messageNumber);
int BleGetStatus();                             // the status, sign-extended
int BleSendHexReport(const std::string& text);  // the bridge's answer, sign-extended

// A 41-byte report as the bridge takes it: two lower-case hex digits and a blank per byte.
std::string ReportToHexText(const std::uint8_t* report, std::size_t length);
