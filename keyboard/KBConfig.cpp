/*
 * Fills the keyboard model from the device folder's ini and JSON files and answers look-ups on it:
 * matrix positions, lighting blocks, the selected mode. The key template joins the name tables
 * below with extKeys, so the extra keys must be loaded (LoadMatrixIni does it as its last step)
 * before InitKeyTemplate runs. RefreshMatrixPositions needs both the matrix map and filled key
 * maps, because it matches a key's own code against the matrix values. The macro bindings hold a
 * pointer to curporfile, which is why copying and moving go through the default constructor.
 */
#include "keyboard/KBConfig.h"

#include <iostream>

#include "keyboard/KBJson.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

using nlohmann::json;

namespace {

// The 125 names from Enter (0x28) to ExSel (0xA4), one code each in this order.
const char* const kUsageRunNames[] = {
    "Enter",       "Esc",     "Back",         "Tab",         "Space",      "UnderLine",
    "AddEqual",    "LBrace",  "RBrace",       "Vertical",    "K42",        "Semi",
    "Quo",         "Wave",    "LAngle",       "RAngle",      "Question",   "Caps",
    "F1",          "F2",      "F3",           "F4",          "F5",         "F6",
    "F7",          "F8",      "F9",           "F10",         "F11",        "F12",
    "PrintSc",     "Scroll",  "Pause",        "Insert",      "Home",       "Pgup",
    "Delete",      "End",     "Pgdn",         "Right",       "Left",       "Down",
    "Up",          "NumLock", "KeyPadDivide", "KeyPadMulti", "KeyPadSub",  "KeyPadAdd",
    "KeyPadEnter", "KeyPad1", "KeyPad2",      "KeyPad3",     "KeyPad4",    "KeyPad5",
    "KeyPad6",     "KeyPad7", "KeyPad8",      "KeyPad9",     "KeyPad0",    "KeyPadPoint",
    "K45",         "App",     "Power",        "KeyPadEqu",   "F13",        "F14",
    "F15",         "F16",     "F17",          "F18",         "F19",        "F20",
    "F21",         "F22",     "F23",          "F24",         "Exe",        "Help",
    "Menu",        "Select",  "Stop",         "Again",       "Undo",       "Cut",
    "Copy",        "Paste",   "Find",         "Mute",        "Vol+",       "Vol-",
    "Caps2",       "Num2",    "Scr2",         "KeyPadComa",  "KeyPadEqu2", "Int11",
    "Int12",       "Int13",   "Int14",        "Int15",       "Int16",      "Int17",
    "Int18",       "Int19",   "Lang1",        "Lang2",       "Lang3",      "Lang4",
    "Lang5",       "Lang6",   "Lang7",        "Lang8",       "Lang9",      "Alterase",
    "Sysreq",      "Cancel",  "Clear",        "Prior",       "Return",     "Separator",
    "Out",         "Oper",    "ClearAgain",   "CrSelProps",  "ExSel",
};
// Codes are given by position, so a name added or dropped would shift the code of every name after
// it; the count must stay 0xA4 - 0x28 + 1 = 125.
static_assert(sizeof(kUsageRunNames) / sizeof(kUsageRunNames[0]) == 0xA4 - 0x28 + 1);

struct NamedCode {
    const char* name;
    int code;
};

// These codes do not follow on from the run above, so each name carries its own.
const NamedCode kModifierKeys[] = {
    {"LCtrl", 0xE0},  {"LShift", 0xE1}, {"LAlt", 0xE2}, {"LWin", 0xE3}, {"RCtrl", 0xE4},
    {"RShift", 0xE5}, {"RAlt", 0xE6},   {"RWin", 0xE7}, {"Fn", 0xF1},
};

// Names must differ from those in the other tables, since InsertKey ignores a name already
// present. That is why the run has "Mute" (0x7F) while this table has "Ex_Mute" (0x12F).
const NamedCode kFunctionKeys[] = {
    {"Ex_Power", 0x12C},
    {"Sleep", 0x12D},
    {"Wakeup", 0x12E},
    {"Next", 0xB5},
    {"Previous", 0xB6},
    {"Ex_Stop", 0xB7},
    {"PlayPause", 0xCD},
    {"Ex_Mute", 0x12F},
    {"Ex_Vol+", 0xE9},
    {"Ex_Vol-", 0xEA},
    {"WinUnlock", 0x1E0},
    {"WinLock", 0x1E1},
    {"WinLockUnlock", 0x1E2},
    {"AltF4Unlock", 0x1E3},
    {"AltF4Lock", 0x1E4},
    {"AltF4LockUnlock", 0x1E5},
    {"FullKeyUnlock", 0x1E6},
    {"FullKeyLock", 0x1E7},
    {"FullKeyLockUnlock", 0x1E8},
    {"WinMode", 0x1E9},
    {"MacMode", 0x1EA},
    {"WinMacLoop", 0x1EB},
    {"Media", 0x183},
    {"Mail", 0x18A},
    {"Calculator", 0x192},
    {"MyComputer", 0x194},
    {"WWW_Search", 0x221},
    {"WWW_Home", 0x223},
    {"WWW_Back", 0x224},
    {"WWW_Forward", 0x225},
    {"WWW_Stop", 0x226},
    {"WWW_Refresh", 0x227},
    {"WWW_Favorite", 0x22A},
    {"WheelUp", 0x130},
    {"WheelDown", 0x131},
    {"WheelLeft", 0x143},
    {"WheelRight", 0x144},
    {"LedModeLoop", 0x132},
    {"LedSpeedLoop", 0x133},
    {"LedBrightLoop", 0x134},
    {"LedOnOff", 0x135},
    {"LedBright+", 0x13F},
    {"LedBright-", 0x140},
    {"LedSpeed+", 0x141},
    {"LedSpeed-", 0x142},
    {"LedColorLoop", 0x145},
    {"LedColor+", 0x146},
    {"LedColor-", 0x147},
    {"LedColorSel", 0x148},
    {"Profile+", 0x136},
    {"Profile-", 0x137},
    {"ProfileLoop", 0x138},
    {"Profile1", 0x139},
    {"Profile2", 0x13A},
    {"ScreenBright+", 0x13D},
    {"ScreenBright-", 0x13E},
    {"BossKey", 0x258},
    {"DoubleClick", 0x259},
    {"FireKey", 0x25A},
    {"Ex_Copy", 0x25B},
    {"Ex_Paste", 0x25C},
    {"Ex_Undo", 0x25D},
    {"LockPC", 0x25E},
    {"CloseWindow", 0x26F},
    {"SelectAll", 0x260},
    {"Search", 0x261},
};
// A key added to or removed from the table needs this count changed with it.
static_assert(sizeof(kFunctionKeys) / sizeof(kFunctionKeys[0]) == 66);

// Sets only the own code and the base-layer function; the other fields keep the defaults of
// KBKeyRecord.
KBKeyRecord TemplateRecord(int ownCode, int kbKey) {
    KBKeyRecord r;
    r.ownCode = ownCode;
    r.KBKey = kbKey;
    return r;
}

// Own code and function are the same here, so an unassigned key acts as itself. Name "A" becomes
// the control name "btn_KBKey_A"; emplace leaves an entry of the same name as it was.
void InsertKey(KBKeyMap& map, const std::string& name, int code) {
    map.emplace(CDuiString(L"btn_KBKey_") + Utf8ToDui(name), TemplateRecord(code, code));
}

std::string IniFile(const CDuiString& folder, const char* relative) {
    return KBDeviceFile(folder, relative);
}

// Reads the value as text with an empty default and leaves the conversion to TextToInt.
int ReadIniNumber(const std::string& file, const char* section, const std::string& key) {
    return TextToInt(IniReadString(file, section, key, "", 260));
}

}  // namespace

std::string KBDeviceFile(const CDuiString& deviceFolder, const char* relative) {
    return ResolvePathNoCase(PathJoin(DuiToUtf8(deviceFolder), relative));
}

std::string KBFilePath(const CDuiString& path) {
    return ResolvePathNoCase(DuiToUtf8(path));
}

bool HasMemMacId(const json& v) {
    return v.is_object() && v.contains("MemMacId");
}
bool HasFnMemMacId(const json& v) {
    return v.is_object() && v.contains("FnMemMacId");
}

// The bindings keep this pointer, so they see each later change of curporfile without being told.
CKBConfig::CKBConfig() {
    macroBindings.FollowSlot(&curporfile);
}

// Running the default constructor first ties the bindings to this object's curporfile; the
// assignment then brings in the values. The move constructor below does the same.
CKBConfig::CKBConfig(const CKBConfig& other) : CKBConfig() {
    *this = other;
}
CKBConfig::CKBConfig(CKBConfig&& other) noexcept : CKBConfig() {
    *this = std::move(other);
}
CKBConfig::~CKBConfig() = default;

// Replaces the effect map and mask, the Fn setting, the repeat count and the stored stamps; the
// key maps and lighting tables stay as they are.
void CKBConfig::LoadDeviceFeature(const CDuiString& deviceFolder) {
    const std::string file = IniFile(deviceFolder, "Config/DeviceFeature.ini");
    LedEffectMap.clear();
    ledEffectMask = 0;
    for (int i = 0; i < kKBLedModeCount; ++i) {
        int value = ReadIniNumber(file, "LEDMAP", "LED" + std::to_string(i) + "_MAP");
        auto c = static_cast<std::uint8_t>(value & 0xFF);
        LedEffectMap[i] = c;
        // A mode with code 0 still has its entry in LedEffectMap but adds no bit to the mask.
        if (c != 0) {
            // Effect codes 0x81..0x90 own bits 0..15; the bit number wraps modulo 32, taken on
            // the unsigned value so that codes below 0x81 never shift by a negative amount.
            unsigned bit = (static_cast<unsigned>(c) - 0x81u) & 31u;
            // Code 0x84 gives bit 3 and so sets 0x0008; code 0x91 gives 16, which does not fit the
            // 16-bit mask and is dropped.
            if (bit < 16) ledEffectMask = static_cast<std::uint16_t>(ledEffectMask | (1u << bit));
        }
    }
    FnEn = IniReadInt(file, "Init", "FnEn");
    WriteTimes = ReadIniNumber(file, "Config", "WriteTimes");
    // Zero and negative counts take the default of 4, and anything above 10 is cut to 10, so
    // WriteTimes ends up in 1..10.
    if (WriteTimes <= 0) WriteTimes = kKBDefaultWriteTimes;
    if (WriteTimes > kKBMaxWriteTimes) WriteTimes = kKBMaxWriteTimes;
    // Only the low 16 bits are kept: 65537 would be stored as 1.
    for (int s = 0; s < kKBSlotCount; ++s)
        storedStamps[s] = static_cast<std::uint16_t>(
            ReadIniNumber(file, "RANDOM", "Profile" + std::to_string(s)) & 0xFFFF);
}

// Rebuilds the template from nothing. The key maps read from files start as copies of it and take
// values only for names it holds, so it has to be complete before they are loaded.
void CKBConfig::InitKeyTemplate() {
    KBKeyTemplate.clear();
    for (int i = 0; i < 26; ++i) InsertKey(KBKeyTemplate, std::string(1, char('A' + i)), 0x04 + i);
    // Digits run from 1 to 9 (0x1E..0x26), and 0 comes last with 0x27, so it cannot be part of the
    // loop.
    for (int i = 1; i <= 9; ++i) InsertKey(KBKeyTemplate, std::to_string(i), 0x1E + i - 1);
    InsertKey(KBKeyTemplate, "0", 0x27);
    // Counts up through the run: "Enter" gets 0x28, "Esc" 0x29, and "ExSel" ends at 0xA4.
    int code = 0x28;
    for (const char* name : kUsageRunNames) InsertKey(KBKeyTemplate, name, code++);
    for (const auto& k : kModifierKeys) InsertKey(KBKeyTemplate, k.name, k.code);
    for (const auto& k : kFunctionKeys) InsertKey(KBKeyTemplate, k.name, k.code);
    // Extra keys go in under their name from the file, without the "btn_KBKey_" prefix. They have
    // no function of their own yet, so KBKey starts as the unset marker rather than the own code.
    for (const auto& [name, ext] : extKeys)
        KBKeyTemplate.emplace(name, TemplateRecord(ext.number, kKBCodeExtKeyUnset));
}

// Gives every row and column an entry named "row_column", so row 2, column 5 is read from key
// "2_5" and stored under that same text.
void CKBConfig::LoadMatrixIni(const CDuiString& deviceFolder) {
    KBMatrixMap.clear();
    const std::string file = IniFile(deviceFolder, "Config/KBconfig.ini");
    for (int row = 0; row < kKBMatrixRows; ++row)
        for (int col = 0; col < kKBMatrixCols; ++col) {
            std::string key = std::to_string(row) + "_" + std::to_string(col);
            KBMatrixMap[Utf8ToDui(key)] = ReadIniNumber(file, "KBconfig", key);
        }
    // Loaded here so that one call readies everything InitKeyTemplate takes from files.
    LoadExtKeys(deviceFolder);
}

// A file that cannot be opened or parsed leaves the previous extra keys in place; they are cleared
// only once a document has been read.
void CKBConfig::LoadExtKeys(const CDuiString& deviceFolder) {
    const std::string file = KBDeviceFile(deviceFolder, "Config/ExtKeys.json");
    json doc;
    try {
        bool opened = false;
        auto parsed = kbjson::ReadDocument(file, &opened);
        if (!opened) return;
        doc = std::move(*parsed);
    } catch (const std::exception& e) {
        kbjson::ReportError(e);
        return;
    }
    extKeys.clear();
    try {
        const json* list = kbjson::Find(doc, "ExtKeys");
        if (!list) return;
        // The throw is caught below and reported, so callers see no exception and extKeys stays
        // empty.
        if (!list->is_array()) throw kbjson::ReadError("\"ExtKeys\" is not an array");
        for (const json& e : *list) {
            CDuiString name = Utf8ToDui(kbjson::At(e, "name").get<std::string>());
            ExtKeyEntry entry;
            entry.number = kbjson::ToInt(kbjson::At(e, "number"));
            entry.map = kbjson::ToInt(kbjson::At(e, "map"));
            // Entries are stored one at a time: a bad entry ends the loop and those before it
            // remain. With two entries of one name the first counts.
            extKeys.emplace(name, entry);
        }
    } catch (const std::exception& e) {
        kbjson::ReportError(e);
    }
}

// Searches the whole map and returns the first match in key order, so a code found at two
// positions gives the earlier one. "Null1" stands for a code the matrix does not hold.
CDuiString CKBConfig::GetMatrixPosByCode(int code) const {
    for (const auto& [pos, value] : KBMatrixMap)
        if (value == code) return pos;
    return CDuiString(L"Null1");
}

// Takes the names and own codes from the group's first map, looks each position up once and writes
// it to every map of the group that has the name. A name missing from the first map is not
// refreshed.
void CKBConfig::RefreshMatrixPositions(std::uint8_t resetGroup) {
    auto& group = resetGroup == 0 ? slotKeyMaps : resetKeyMaps;
    for (const auto& [name, rec] : group[0]) {
        CDuiString pos = GetMatrixPosByCode(rec.ownCode);
        for (auto& map : group) {
            auto it = map.find(name);
            if (it != map.end()) it->second.matrixPos = pos;
        }
    }
}

// The table is one flat array, so slot 1 starts at element 14. Callers must check for nullptr,
// since not every slot number has to have lighting.
KBLedMode* CKBConfig::LightingOf(int slot) {
    return IsLightingSlot(slot) ? &lighting[static_cast<size_t>(slot) * kKBLedModeCount] : nullptr;
}

const KBLedMode* CKBConfig::LightingOf(int slot) const {
    return IsLightingSlot(slot) ? &lighting[static_cast<size_t>(slot) * kKBLedModeCount] : nullptr;
}

// The slot's choice is kept in its first mode record. The range check lets callers use the result
// as an index into the block, whatever a file put there.
int CKBConfig::SelectedMode(int slot) const {
    const KBLedMode* block = LightingOf(slot);
    if (!block) return 0;
    int m = block[0].curselmode;
    return (m >= 0 && m < kKBLedModeCount) ? m : 0;
}
