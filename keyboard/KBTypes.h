#pragma once
// The keyboard's data records: keys of a key map, lighting modes, user profiles, macros held in
// keyboard memory, extra key codes, and the key-code space.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "keyboard/KBText.h"
#include "platform/DuiString.h"

// Sizes of the model's tables.
constexpr int kKBSlotCount = 4;        // key maps per group (slot and reset)
constexpr int kKBLedModeCount = 14;    // lighting modes per profile
constexpr int kKBLedProfileCount = 3;  // lighting profiles (slots 0..2)
constexpr int kKBLedColourCount = 7;   // colour entries per mode
constexpr int kKBPageSlotCount = 2;    // slots the page offers
constexpr int kKBMatrixRows = 20;
constexpr int kKBMatrixCols = 8;

// Key codes with a meaning of their own.
constexpr int kKBCodeNone = 0;  // no function set on that layer
constexpr int kKBCodeFn = 0xF1;
constexpr int kKBCodeNoFunction = 0xFF;
constexpr int kKBCodeMacro = 700;          // this and every code above: a macro binding
constexpr int kKBCodeExtKeyUnset = 11111;  // normal layer of an extra key until a file sets it

inline bool IsMacroCode(int code) {
    return code >= kKBCodeMacro && code != kKBCodeExtKeyUnset;
}

// One key of one key map, keyed by the key's control name. The text fields are KBText: most
// are empty, or the same text in every copy of a map, and copies share them. The ints come
// first so that the record packs without holes.
struct KBKeyRecord {
    int ownCode = 0;     // default code from the template: the key's identity in the matrix
    int KBKey = 0;       // normal-layer function
    int MemMacId = 0;    // normal layer: macro slot in keyboard memory
    int FnKey = 0;       // Fn-layer function, 0 for none
    int FnMemMacId = 0;  // Fn layer: macro slot in keyboard memory
    KBText grpGuid;      // normal layer: the bound macro's group and macro
    KBText macGuid;
    KBText text;         // normal layer: key-cap text
    KBText matrixPos;    // "%d_%d" or "Null1"
    KBText FnGrpGuid;    // Fn layer: the bound macro's group and macro
    KBText FnMacGuid;
    KBText FnText;       // Fn layer: key-cap text

    friend bool operator==(const KBKeyRecord&, const KBKeyRecord&) = default;
};
// Five ints and seven one-pointer texts; a record sits in every node of every key map.
static_assert(sizeof(KBKeyRecord) == 80);

// Keyed by the key's control name, shared by every copy of the map like the record's texts.
using KBKeyMap = std::map<KBText, KBKeyRecord, KBTextLess>;

struct KBLedColour {
    int enabled = 0;
    std::uint32_t colour = 0;  // 0xAARRGGBB as the colour picker gives it

    friend bool operator==(const KBLedColour&, const KBLedColour&) = default;
};

// One lighting mode of one profile. The colour list has a fixed size so that no reader or
// writer can meet a mode with fewer entries than the device protocol sends.
struct KBLedMode {
    int curselmode = 0;  // in mode 0 of a profile: the profile's selected mode
    int brightnessvalue = 0;
    int frequencyvalue = 0;
    int directionsel = 0;
    std::array<KBLedColour, kKBLedColourCount> colours{};

    void Clear() { *this = KBLedMode(); }
    friend bool operator==(const KBLedMode&, const KBLedMode&) = default;
};

using KBLedBlock = std::array<KBLedMode, kKBLedModeCount>;

struct ProfileRecord {
    int inUse = 0;
    int curporfile = 0;
    CDuiString key;   // "Profile%d"
    CDuiString name;  // display name
    KBKeyMap keys;
    KBLedBlock lighting{};
};

struct MemMacroEntry {
    int MemMacId = 0;
    CDuiString grpGuid;
    CDuiString macGuid;
    int useCount = 0;
};

struct ExtKeyEntry {
    int number = 0;  // the extra code a key carries (above 255)
    int map = 0;     // the code whose name is shown for it
};

using ExtKeyMap = std::map<CDuiString, ExtKeyEntry>;
