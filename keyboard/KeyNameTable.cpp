/*
 * Maps key codes to their names, and item names back to codes. The table is filled in two passes,
 * first the keys that the keyboard layout names and then a fixed list of special functions; until
 * it has been built, lookups find nothing. Item names carry their code in hex, so turning one back
 * needs only the text and not the table.
 */
#include "keyboard/KeyNameTable.h"

#include <cwchar>

#include "macro/KeyCodes.h"
#include "platform/Hex.h"

namespace {

// shortName ends up inside the item name, display is the text shown; they can differ, as in
// MyComputer and My Computer. Codes must be unique in the list, since emplace drops a second row
// with the same code.
struct FixedName {
    int code;
    const wchar_t* id;
    const wchar_t* shortName;
    const wchar_t* display;
};

const FixedName kFixedNames[] = {
    {0xF1, L"KEY_FN", L"Fn", L"Fn"},
    {0x12C, L"KBPower", L"SysPower", L"SysPower"},
    {0x12D, L"KBSleep", L"Sleep", L"Sleep"},
    {0x12E, L"KBWakeUp", L"WakeUp", L"WakeUp"},
    {0xB5, L"KBNextTrack", L"Next", L"Next"},
    {0xB6, L"KBPreTrack", L"Previous", L"Previous"},
    {0xB7, L"KBStopTrack", L"Stop", L"Stop"},
    {0xCD, L"KBPlayPause", L"PlayPause", L"PlayPause"},
    {0x12F, L"KBMute", L"Mute", L"Mute"},
    {0xE9, L"KBVolAdd", L"VolAdd", L"VolAdd"},
    {0xEA, L"KBVolSub", L"VolSub", L"VolSub"},
    {0x183, L"KBPlayer", L"Player", L"Player"},
    {0x18A, L"KBMail", L"Mail", L"Mail"},
    {0x192, L"KBCalculator", L"Calculator", L"Calculator"},
    {0x194, L"KBMyComputer", L"MyComputer", L"My Computer"},
    {0x221, L"KBWebSearch", L"Search", L"WWWSearch"},
    {0x223, L"KBWebBrowser", L"Browser", L"Browser"},
    {0x224, L"KBWebBack", L"Back", L"Back"},
    {0x225, L"KBWebForward", L"Forward", L"WWWForward"},
    {0x226, L"KBWebStop", L"WebStop", L"WebStop"},
    {0x227, L"KBWebFresh", L"Fresh", L"Fresh"},
    {0x22A, L"KBWebBookmarks", L"Bookmarks", L"Bookmarks"},
    {0x130, L"KBWheelUp", L"WheelUp", L"WheelUp"},
    {0x131, L"KBWheelDn", L"WheelDn", L"WheelDn"},
    {0x132, L"KBLedModeLoop", L"LedModeLoop", L"LedModeLoop"},
    {0x133, L"KBLedSpeedLoop", L"SpeedLoop", L"SpeedLoop"},
    {0x134, L"KBLedBrightLoop", L"BrightLoop", L"BrightLoop"},
    {0x135, L"KBLedOnOff", L"LedOnOff", L"LedOnOff"},
    {0x136, L"KBProfileAdd", L"ProfileAdd", L"ProfileAdd"},
    {0x137, L"KBProfileSub", L"ProfileSub", L"ProfileSub"},
    {0x138, L"KBProfileLoop", L"ProfileLoop", L"ProfileLoop"},
    {0x139, L"KBProfile1", L"Profile1", L"Profile1"},
    {0x13A, L"KBProfile2", L"Profile2", L"Profile2"},
    {0xFF, L"KEY_NULL", L"NoFunction", L"No Function"},
    {0x143, L"KBWheelLeft", L"WheelLeft", L"WheelLeft"},
    {0x144, L"KBWheelRight", L"WheelRight", L"WheelRight"},
    {0x13D, L"KBScreenBrightUp", L"ScreenBrightUp", L"ScreenBrightUp"},
    {0x13E, L"KBScreenBrightDn", L"ScreenBrightDn", L"ScreenBrightDn"},
    {0x13F, L"KBLedBrightUp", L"LedBrightUp", L"LedBrightUp"},
    {0x140, L"KBLedBrightDn", L"LedBrightDn", L"LedBrightDn"},
    {0x141, L"KBLedSpeedUp", L"LedSpeedUp", L"LedSpeedUp"},
    {0x142, L"KBLedSpeedDn", L"LedSpeedDn", L"LedSpeedDn"},
    {0x145, L"KBLedColorLoop", L"LedColorLoop", L"LedColorLoop"},
    {0x146, L"KBLedColorUp", L"LedColorUp", L"LedColorUp"},
    {0x147, L"KBLedColorDn", L"LedColorDn", L"LedColorDn"},
    {0x148, L"KBLedColorSel", L"LedColorSel", L"LedColorSel"},
    {0x1E2, L"KBWinKeyLoop", L"WinKeyLoop", L"WinKeyLoop"},
    {0x1E5, L"KBAltF4Loop", L"AltF4Loop", L"AltF4Loop"},
    {0x1E8, L"KBAllKeyLoop", L"AllKeyLoop", L"AllKeyLoop"},
    {0x1EB, L"KBWinMacLoop", L"WinMacLoop", L"WinMacLoop"},
};

// Writes at least two uppercase hex digits: 4 gives 0x04, 300 gives 0x12C. CodeFromItemName reads
// this format back, so the two have to change together.
CDuiString ItemName(int code, const CDuiString& name) {
    CDuiString s;
    s.Format(L"ItemValue0x%02X_%s", code, name.GetData());
    return s;
}

}  // namespace

void KeyNameTable::BuildKeyNameTable() {
    // Destroys the old entries, so pointers obtained from Find before a rebuild are no longer
    // valid.
    entries_.clear();
    for (int u = 0; u < 240; ++u) {
        std::int32_t scan = HidUsageToScanCode(static_cast<std::uint32_t>(u));
        CDuiString name = ScanCodeToKeyName(static_cast<std::uint32_t>(scan));
        if (name == L"Unknown Key") continue;
        entries_.emplace(u, KeyNameEntry{L"Null", ItemName(u, name), name});
    }
    // emplace does not replace an entry, so a fixed row with a code below 240, such as 0xB5 (181),
    // counts only if the loop above found no name for that code.
    for (const auto& f : kFixedNames)
        entries_.emplace(f.code, KeyNameEntry{f.id, ItemName(f.code, f.shortName), f.display});
}

const KeyNameEntry* KeyNameTable::Find(int code) const {
    auto it = entries_.find(code);
    return it == entries_.end() ? nullptr : &it->second;
}

CDuiString KeyNameTable::GetKeyDisplayName(int code, const ExtKeyMap& extKeys) const {
    // extKeys is keyed by name, hence the search by number. It runs before the table lookup, so an
    // extra key numbered 300 with map 4 shows the name of 4, not SysPower. With no match the code
    // itself is looked up, and 300 gives SysPower.
    if (code >= 256) {
        for (const auto& [name, ext] : extKeys)
            if (ext.number == code) {
                code = ext.map;
                break;
            }
    }
    const KeyNameEntry* e = Find(code);
    return e ? e->displayName : CDuiString(L"Unknown Key");
}

int KeyNameTable::CodeFromItemName(const CDuiString& itemName) {
    const wchar_t* prefix = L"ItemValue0x";
    if (itemName.Find(prefix) != 0) return -1;
    int start = static_cast<int>(std::wcslen(prefix));
    int end = itemName.Find(L'_', start);
    // Covers a missing underscore as well as missing digits, as in ItemValue0x_W, where both
    // positions are 11. For ItemValue0x1A_W they are 11 and 13, and the digits 1A give 26. The
    // search takes the first underscore after the prefix, so others in the name do not matter.
    if (end <= start) return -1;
    const std::wstring& text = itemName.str();
    const auto code = ParseHex(std::wstring_view(text).substr(start, end - start), 0xFFFFFFF);
    return code ? static_cast<int>(*code) : -1;
}
