/*
 * Holds the one bridge object of the process and converts between report bytes and the hexadecimal
 * text it exchanges. The call wrappers fetch the object under a mutex, then call it with the mutex
 * released, so a slow bridge call does not block others from getting or replacing the object. The
 * text functions share no state.
 */
#include "device/BleBridge.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/Hex.h"

namespace {
std::mutex g_bridgeMutex;
std::shared_ptr<BleBridge> g_bridge;
}  // namespace

// Returns a shared pointer by value, so a bridge replaced during a call lives until that call's
// copy is gone.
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
    // A result of 0 can thus mean no bridge, a failed call or a status of 0.
    if (!bridge || !bridge->GetStatus(status)) return 0;
    return status;
}

int BleSendHexReport(const std::string& text) {
    auto bridge = BleBridgeObject();
    std::int16_t result = 0;
    if (!bridge || !bridge->SendHexReport(text, result)) return 0;
    return result;
}

// The bytes 0A FF become "0a ff " with the blank at the end, which ParseHexText accepts.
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

std::string BytesToHexText(const std::uint8_t* bytes, std::size_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        if (i) text.push_back(' ');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

int ParseHexText(std::string_view text, std::uint8_t* destination, std::size_t capacity) {
    // Takes off one blank at most: "0A " gives one byte, while "0A" with two blanks fails in the
    // loop.
    if (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Bytes are collected here first, so an error in a later piece leaves the destination as it
    // was. Empty text gives 0, not -1.
    std::vector<std::uint8_t> bytes;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view piece = text.substr(0, blank);
        if (piece.size() != 2 || bytes.size() >= capacity) return -1;
        const auto value = ParseHex(piece, 0xFF);
        if (!value) return -1;
        bytes.push_back(static_cast<std::uint8_t>(*value));
        if (blank == std::string_view::npos) break;
        text.remove_prefix(blank + 1);
        // A blank at the very end was taken off above; one here leaves an empty piece.
        if (text.empty()) return -1;
    }
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), destination);
    return static_cast<int>(bytes.size());
}
