#pragma once
// The Bluetooth LE bridge on the desktop's Bluetooth stack. A keyboard paired in the desktop's
// Bluetooth settings is a HID device on the Bluetooth bus (HID over GATT, a hidraw node); the
// bridge finds it through the HID layer by its name, which must be one of the names Connect is
// given, and opens its two vendor collections. Then, to the window and message number of the
// Connect call (codes as in BleCode):
//   - link up once both collections are open; a failed attempt (no such keyboard present, or it
//     cannot be opened); link lost when the keyboard goes or its reads fail;
//   - every input report of the 0xFF00 collection, report ID first;
//   - the battery level the system reports for the keyboard, at the link and whenever it
//     changes (one byte, as reported: it may exceed 100);
//   - a report given to SendHexReport goes to the 0xFF01 collection as a feature report; for a
//     read command (bit 7 set) the answer is fetched and reported with the command's low four
//     bits, or not at all when the keyboard gives none.
// Every text goes out by value, upper-case hex (BytesToHexText).
//
// One link at a time: Connect while an attempt runs or the link is up does nothing. Connect,
// GetStatus and SendHexReport may be called from any thread; the link has a thread of its own
// that reads the input reports and looks at the battery. The destructor ends and joins it; a
// link that ends that way reports nothing.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "device/BleBridge.h"
#include "platform/Hid.h"

// Delivers one bridge message; called on the caller's or the link's thread, never under a lock
// of the bridge.
using BleMessageSink = std::function<void(std::int32_t window, std::int32_t message,
                                          std::int32_t code, std::string text)>;

struct BleBridgeOptions {
    int batteryPollMs = 30000;  // how often the battery level is looked at
    int readTimeoutMs = 100;    // one input read; also how long the destructor may wait
};

class HidBleBridge : public BleBridge {
public:
    explicit HidBleBridge(BleMessageSink sink, BleBridgeOptions options = {});
    ~HidBleBridge() override;
    HidBleBridge(const HidBleBridge&) = delete;
    HidBleBridge& operator=(const HidBleBridge&) = delete;

    // Starts an attempt; the outcome comes as a message. Always true.
    bool Connect(const std::string& names, std::int32_t windowHandle,
                 std::int32_t messageNumber) override;
    // 1 while the link is up, else 0.
    bool GetStatus(std::int16_t& status) override;
    // 1 when the keyboard took the report, 0 when it refused it, the text was malformed or no
    // link is up.
    bool SendHexReport(const std::string& text, std::int16_t& result) override;

    bool Linked() const;

private:
    struct Target {
        std::string inputPath;
        std::string featurePath;
    };
    static bool FindKeyboard(const std::string& names, Target& target);
    void Run(std::string names, std::int32_t window, std::int32_t message);
    void Post(std::int32_t window, std::int32_t message, std::int32_t code,
              std::string text) const;

    BleMessageSink sink_;
    BleBridgeOptions options_;
    mutable std::mutex mutex_;  // the link's state and handles; held for a whole send
    std::thread thread_;
    bool running_ = false;  // an attempt or a link
    bool linked_ = false;
    HidHandle input_ = kNoHidHandle;
    HidHandle feature_ = kNoHidHandle;
    std::string featurePath_;
    std::int32_t window_ = 0;
    std::int32_t message_ = 0;
    std::atomic<bool> stop_{false};
};
