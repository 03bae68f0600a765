#pragma once
// The program's handle on the Bluetooth LE bridge, the outside component that carries command
// reports to a keyboard linked over Bluetooth LE as hexadecimal text. By default there is no
// bridge, as when creating it failed: every call through it gives 0. Tests install a simulated
// one (sim/).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// What the bridge reports with its message (lParam); the text goes in wParam.
enum BleCode : std::int32_t {
    kBleLinkUp = 1,
    kBleLinkLost = 2,
    kBleConnectFailed = 3,
    kBleConnectRequest = 4,  // the bridge asks to be asked to connect
    kBleBattery = 16,        // one byte: the level
    kBleStartOver = 17,      // the bridge asks for a status query and a new connect
    kBleInputReport = 0x500,  // + n: an input report, report ID first
    kBleAnswer = 0x600,       // + the read's opcode (1 to 10): the 41-byte answer
};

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

// Texts from the bridge: every byte as two upper-case hex digits, the bytes separated by single
// blanks. The bridge is outside the program, so its texts are checked, not trusted.
std::string BytesToHexText(const std::uint8_t* bytes, std::size_t length);

// Parses such a text (lower-case digits and one trailing blank are taken too) into at most
// capacity bytes of destination. Returns the number of bytes, or -1 when the text is malformed
// (a piece that is not exactly two hex digits, blanks doubled or leading) or holds more than
// capacity bytes; destination is then left untouched.
int ParseHexText(std::string_view text, std::uint8_t* destination, std::size_t capacity);
