/*
 * Converts a macro between its block of parallel arrays and the byte stream of a device slot. The
 * stream is a 4-byte header, with the repeat count and the event byte count both low byte first,
 * followed by events of varying length. An event whose delay does not fit its short form gets a
 * 0xFF marker and a 24-bit remainder. The marker cannot be taken for the next event, as no event
 * code is 0xFF. Encoder and decoder must change together.
 */
#include "device/MacroStream.h"

#include <algorithm>
#include <cstring>


namespace {

bool IsDeviceKey(std::uint8_t code) {
    return code >= 4 && code <= 236;
}

// Low byte first. Values beyond 24 bits are held at 0xFFFFFF rather than wrapping to a short
// delay.
void Put24(std::vector<std::uint8_t>& out, std::int64_t value) {
    const std::uint32_t v =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, 0xFFFFFF));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 16) & 0xFF));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The bytes of one event; empty for an event the device has no form for.
std::vector<std::uint8_t> EncodeEvent(const MacroDataBlock& m, int i) {
    std::vector<std::uint8_t> ev;
    const std::uint8_t code = m.macVal[i];
    const std::int64_t delay = std::max<std::int32_t>(m.macDly[i], 0);
    if (IsDeviceKey(code)) {
        const bool press = m.macSta[i] == kMacStaPress;
        ev.push_back(code);
        // Bit 7 tells a release from a press and the low seven bits hold the delay: 100 is 0x64 on
        // a press and 0xE4 on a release. A press with 500 becomes 7F FF 75 01 00 after the code,
        // as 500 - 127 = 373 = 0x175.
        if (delay <= 127) {
            ev.push_back(static_cast<std::uint8_t>(press ? delay : delay + 0x80));
        } else {
            ev.push_back(press ? 0x7F : 0xFF);
            ev.push_back(0xFF);
            Put24(ev, delay - 127);
        }
    } else if (code == kDeviceMacroDpi) {
        ev.push_back(code);
        ev.push_back(static_cast<std::uint8_t>(m.extVal[i][0] & 0xFF));
        // A DPI step has no short delay byte, so any delay above 0 takes the extension.
        if (delay != 0) {
            ev.push_back(0xFF);
            Put24(ev, delay);
        }
    } else if (code == kDeviceMacroMove) {
        std::int16_t x = static_cast<std::int16_t>(m.extVal[i][0]);
        std::int16_t y = static_cast<std::int16_t>(m.extVal[i][1]);
        // The state gives the direction and the signs are applied here: left-up with 10 and 5
        // becomes -10 and -5, sent as F6 FF FB FF.
        switch (m.macSta[i]) {
            case kMacStaMoveLeftUp:
                x = static_cast<std::int16_t>(-x);
                y = static_cast<std::int16_t>(-y);
                break;
            case kMacStaMoveLeftDown:
                x = static_cast<std::int16_t>(-x);
                break;
            case kMacStaMoveRightUp:
                y = static_cast<std::int16_t>(-y);
                break;
            default:
                break;
        }
        ev.push_back(code);
        ev.push_back(static_cast<std::uint8_t>(delay <= 255 ? delay : 0xFF));
        Put16(ev, static_cast<std::uint16_t>(x));
        Put16(ev, static_cast<std::uint16_t>(y));
        // A delay of 300 is sent as 0xFF in the short byte plus an extension of 45.
        if (delay > 255) {
            ev.push_back(0xFF);
            Put24(ev, delay - 255);
        }
    }
    return ev;
}

}  // namespace

bool BuildMacroStream(const MacroDataBlock& macro, std::vector<std::uint8_t>& out) {
    out.clear();
    Put16(out, macro.macRpt);
    out.push_back(0);
    out.push_back(0);
    const int count = std::min<int>(macro.num, kMacroMaxEvents);
    for (int i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> ev = EncodeEvent(macro, i);
        // The limit includes the header, which leaves 508 bytes for events, or 254 key events in
        // the short form.
        if (out.size() + ev.size() > kMacroStreamMaxBytes) return false;
        out.insert(out.end(), ev.begin(), ev.end());
    }
    // The count leaves out the header and is known only now, so it replaces the two zero bytes put
    // there earlier.
    const std::size_t n = out.size() - 4;
    out[2] = static_cast<std::uint8_t>(n & 0xFF);
    out[3] = static_cast<std::uint8_t>(n >> 8);
    return true;
}

MacroDataBlock DecodeMacroStream(const std::uint8_t* stream, std::size_t length) {
    MacroDataBlock m;
    // Bytes past the end read as 0, so a stream cut off inside an event never reads beyond the
    // buffer.
    auto at = [&](std::size_t pos) -> std::uint32_t { return pos < length ? stream[pos] : 0; };
    auto get24 = [&](std::size_t pos) { return at(pos) | at(pos + 1) << 8 | at(pos + 2) << 16; };
    // The byte count at 2 and 3 is not consulted; length alone ends the loop. Trailing zero bytes
    // are skipped as unknown codes.
    m.macRpt = static_cast<std::uint16_t>(at(0) | at(1) << 8);
    int keys = 0, moves = 0, dpis = 0, i = 0;
    std::size_t pos = 4;
    while (pos < length && i < kMacroMaxEvents) {
        const std::uint8_t code = stream[pos];
        if (IsDeviceKey(code)) {
            const std::uint32_t b = at(pos + 1);
            m.macVal[i] = code;
            // Bit 7 clear gives state 1 and bit 7 set gives state 2.
            m.macSta[i] = static_cast<std::uint8_t>(1 + (b >> 7));
            m.macDly[i] = static_cast<std::int32_t>(b & 0x7F);
            if (pos + 2 < length && at(pos + 2) == 0xFF) {
                m.macDly[i] += static_cast<std::int32_t>(get24(pos + 3));
                pos += 6;
            } else {
                pos += 2;
            }
            ++keys;
            ++i;
        } else if (code == kDeviceMacroDpi) {
            m.macVal[i] = code;
            m.extVal[i][0] = static_cast<std::uint16_t>(at(pos + 1));
            if (pos + 2 < length && at(pos + 2) == 0xFF) {
                m.macDly[i] = static_cast<std::int32_t>(get24(pos + 3));
                pos += 6;
            } else {
                pos += 2;
            }
            ++dpis;
            ++i;
        } else if (code == kDeviceMacroMove) {
            m.macVal[i] = code;
            m.macDly[i] = static_cast<std::int32_t>(at(pos + 1));
            // The coordinates keep their signed 16-bit pattern, so -10 is stored as 0xFFF6, and no
            // direction state is set.
            m.extVal[i][0] = static_cast<std::uint16_t>(at(pos + 2) | at(pos + 3) << 8);
            m.extVal[i][1] = static_cast<std::uint16_t>(at(pos + 4) | at(pos + 5) << 8);
            if (pos + 6 < length && at(pos + 6) == 0xFF) {
                m.macDly[i] += static_cast<std::int32_t>(get24(pos + 7));
                pos += 10;
            } else {
                pos += 6;
            }
            ++moves;
            ++i;
        } else {
            // Not an event of the device: skipped without taking an entry, so no hole is left
            // in front of the events that follow.
            pos += 2;
        }
    }
    m.numXY = static_cast<std::uint16_t>(moves);
    m.numCpi = static_cast<std::uint16_t>(dpis);
    m.num = static_cast<std::uint16_t>(keys + moves + dpis);
    return m;
}

