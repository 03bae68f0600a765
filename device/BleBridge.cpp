#include "device/BleBridge.h"

#include <mutex>

namespace {
std::mutex g_bridgeMutex;
std::shared_ptr<BleBridge> g_bridge;
}  // namespace

std::shared_ptr<BleBridge> BleBridgeObject() {
    std::lock_guard<std::mutex> lock(g_bridgeMutex);
    return g_bridge;
}

void SetBleBridgeObject(std::shared_ptr<BleBridge> bridge) {
    std::lock_guard<std::mutex> lock(g_bridgeMutex);
    g_bridge = std::move(bridge);
}

int BleConnect(const std::string& names, std::int32_t windowHandle, std::int32_t messageNumber) {
    auto bridge = BleBridgeObject();
    if (bridge) bridge->Connect(names, windowHandle, messageNumber);
    return 0;  // the answer comes later, as a link message
}

int BleGetStatus() {
    auto bridge = BleBridgeObject();
    std::int16_t status = 0;
    if (!bridge || !bridge->GetStatus(status)) return 0;
    return status;
}

int BleSendHexReport(const std::string& text) {
    auto bridge = BleBridgeObject();
    std::int16_t result = 0;
    if (!bridge || !bridge->SendHexReport(text, result)) return 0;
    return result;
}

std::string ReportToHexText(const std::uint8_t* report, std::size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(kDigits[report[i] >> 4]);
        text.push_back(kDigits[report[i] & 0x0F]);
        text.push_back(' ');
    }
    return text;
}
