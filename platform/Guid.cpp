/*
 * Builds random GUIDs as 16 bytes already in text order and formats them as upper-case text
 * without braces.
 */
#include "Guid.h"

#include <cstdio>
#include <random>

std::array<std::uint8_t, 16> NewGuidBytes() {
    // One generator per thread, so concurrent calls share no state; two draws fill the 64-bit
    // seed.
    static thread_local std::mt19937_64 rng{std::random_device{}() ^ (static_cast<std::uint64_t>(std::random_device{}()) << 32)};
    std::array<std::uint8_t, 16> g{};
    for (size_t i = 0; i < 16; i += 8) {
        std::uint64_t r = rng();
        for (size_t k = 0; k < 8; ++k) g[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
    // Only the high nibble changes: 0xAB becomes 0x4B, so the third text group starts with 4.
    g[6] = static_cast<std::uint8_t>((g[6] & 0x0F) | 0x40);  // version 4
    // Only the top two bits change: 0xFF becomes 0xBF.
    g[8] = static_cast<std::uint8_t>((g[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return g;
}

std::string GuidToString(const std::array<std::uint8_t, 16>& g) {
    // Data1..Data3 as big numbers, Data4 byte by byte.
    unsigned d1 = (unsigned(g[0]) << 24) | (unsigned(g[1]) << 16) | (unsigned(g[2]) << 8) | g[3];
    unsigned d2 = (unsigned(g[4]) << 8) | g[5];
    unsigned d3 = (unsigned(g[6]) << 8) | g[7];
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", d1, d2, d3, g[8],
                  g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return buf;
}

std::string NewGuidString() { return GuidToString(NewGuidBytes()); }
