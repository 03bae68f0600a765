#pragma once
// The records that hold a macro in memory: the fixed event block that the library file, the
// keyboard and mouse models and the device protocol all carry, and the library's groups.
#include <cstdint>
#include <map>
#include <vector>

#include "platform/DuiString.h"

constexpr int kMacroMaxEvents = 500;
constexpr int kMacroLedBlocks = 5;
constexpr int kMacroLedBlockSize = 68;
constexpr int kMacroDataBlocks = 6;
constexpr int kMacroDataBlockSize = 69;

// Event codes (macVal).
enum MacroEventCode : std::uint8_t {
    kMacEvDelay = 0x00,
    kMacEvLeftButton = 0xF1,
    kMacEvMiddleButton = 0xF2,
    kMacEvRightButton = 0xF3,
    kMacEvButton4 = 0xF4,
    kMacEvButton5 = 0xF5,
    kMacEvMove = 0xF6,
    kMacEvWheel = 0xF7,
    kMacEvDpi = 0xF8,
    kMacEvLed = 0xF9,
    kMacEvMedia = 0xFA,
    kMacEvDataBlock = 0xFB,
    kMacEvUnknownKey = 0xFF,
};

// Event states (macSta).
enum MacroEventState : std::uint8_t {
    kMacStaPress = 1,
    kMacStaRelease = 2,
    kMacStaMoveLeftUp = 3,
    kMacStaMoveLeftDown = 4,
    kMacStaMoveRightUp = 5,
    kMacStaMoveRightDown = 6,
    kMacStaDpiSet = 9,
    kMacStaDpiRestore = 10,
};

// Repeat rule, bits 0 and 1 of rptType.
enum MacroRepeatRule : std::uint8_t {
    kMacRptCount = 0,
    kMacRptWhileHeld = 1,
    kMacRptUntilClick = 2,
};

// The fixed image of one macro's events. A plain value: copied whole, all zero when new.
struct MacroDataBlock {
    std::uint8_t rptType = 0;
    std::uint16_t macRpt = 0;
    std::uint16_t num = 0;
    std::uint16_t numXY = 0;
    std::uint16_t numWhl = 0;
    std::uint16_t numCpi = 0;
    std::uint16_t numMedia = 0;
    std::uint8_t numLed = 0;
    std::uint8_t numBlk = 0;
    std::uint8_t YStepEn = 0;
    std::uint8_t YStep = 0;
    std::uint8_t macSta[kMacroMaxEvents] = {};
    std::uint8_t macVal[kMacroMaxEvents] = {};
    std::uint16_t extVal[kMacroMaxEvents][2] = {};
    std::int32_t macDly[kMacroMaxEvents] = {};
    std::uint8_t ledBlocks[kMacroLedBlocks][kMacroLedBlockSize] = {};
    std::uint8_t dataBlocks[kMacroDataBlocks][kMacroDataBlockSize] = {};
};

// One bound key, as the macro page lists it.
struct MacroKeyBinding {
    CDuiString Config;   // the keyboard profile's name ("KBProfile%d" without one), or "MouseProfile%d"
    CDuiString KeyName;  // "Fn + " in front for the keyboard's Fn layer
    bool operator==(const MacroKeyBinding& o) const { return Config == o.Config && KeyName == o.KeyName; }
    bool operator!=(const MacroKeyBinding& o) const { return !(*this == o); }
};

// One macro. Copies are deep; a moving assignment copies texts, block and flags and exchanges
// the two binding maps.
struct MacroRecord {
    MacroRecord() = default;
    MacroRecord(const MacroRecord&) = default;
    MacroRecord(MacroRecord&&) = default;
    MacroRecord& operator=(const MacroRecord&) = default;
    MacroRecord& operator=(MacroRecord&& other) {
        if (this != &other) {
            MacroGuid = other.MacroGuid;
            MacroName = other.MacroName;
            macData = other.macData;
            BindKeys = other.BindKeys;
            ForbidView = other.ForbidView;
            BindKeysInfo.swap(other.BindKeysInfo);
        }
        return *this;
    }

    CDuiString MacroGuid;
    CDuiString MacroName;
    MacroDataBlock macData;
    std::int32_t BindKeys = 0;
    std::map<CDuiString, std::vector<MacroKeyBinding>> BindKeysInfo;
    std::uint8_t ForbidView = 0;
};

// One group of the library; owns its macros in display order.
struct MacroGroupRecord {
    CDuiString GrpGuid;
    CDuiString GrpName;
    std::uint8_t ForbidView = 0;
    std::vector<MacroRecord> MacroInfo;
};

// One step as the macro page lists it and the step editor returns it.
struct MacroEventRow {
    std::int32_t code = 0;
    CDuiString text;
    std::int32_t state = 0;
    std::int32_t delay = 0;
};

// The recorder's key state.
class MacVkAndText {
public:
    virtual ~MacVkAndText() = default;
    std::int32_t heldCount = 0;
    std::int32_t heldScan[9] = {};
};
