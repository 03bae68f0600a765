/*
 * Reads what a mouse's feature file says into CMouseConfig, and supplies the paths, button names
 * and stamps that go with it. LoadDeviceFeature needs ChipIndex set, because it selects the
 * section with the sensor's gears; TakeDeviceFeature copies the same set of values from another
 * model. ResolveKeyNames works on the key maps afterwards and relies on the default codes and the
 * name table being filled by then.
 */
#include "mouse/MouseConfig.h"

#include <algorithm>
#include <cwctype>
#include <random>

#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/StringHelpers.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"

const wchar_t* const kMouseKeyPrefix = L"btn_MouseKey_Click";
const wchar_t* const kMouseUnknownKey = L"Unknown Key";

namespace {

std::string FeaturePath(const CDuiString& deviceFolder) {
    return ResolvePathNoCase(DuiToUtf8(MouseFeatureFile(deviceFolder)));
}

int ReadInt(const std::string& file, const char* section, const std::string& key) {
    return IniReadInt(file, section, key);
}

// The limit is applied after decoding, so it counts characters of the decoded text and not UTF-8
// bytes.
CDuiString ReadText(const std::string& file, const char* section, const char* key, int maxChars) {
    CDuiString text = Utf8ToDui(IniReadString(file, section, key));
    return text.GetLength() > maxChars ? text.Left(maxChars) : text;
}

}  // namespace

CDuiString MouseFeatureFile(const CDuiString& deviceFolder) {
    return deviceFolder + L"/Config/DeviceFeature.ini";
}
CDuiString MouseConfigFile(const CDuiString& deviceFolder) {
    return deviceFolder + L"/Config/MouseConfig.json";
}
CDuiString MouseResetConfigFile(const CDuiString& deviceFolder) {
    // The factory copy is read from the program's folder.
    return Utf8ToDui(userfiles::FactoryCopyOf(DuiToUtf8(deviceFolder + L"/Config/ResetMouseConfig.json")));
}

// "btn_MouseKey_Click12" gives 12, while the bare prefix or "btn_MouseKey_Click1a" gives -1. At
// most four digits are taken, which keeps n at 9999 or less and the sum free of overflow.
int MouseButtonNumber(const CDuiString& controlName) {
    const int prefixLen = CDuiString(kMouseKeyPrefix).GetLength();
    if (controlName.Left(prefixLen) != kMouseKeyPrefix) return -1;
    const std::wstring digits = controlName.Mid(prefixLen).str();
    if (digits.empty() || digits.size() > 4) return -1;
    int n = 0;
    for (wchar_t ch : digits) {
        if (!std::iswdigit(ch)) return -1;
        n = n * 10 + (ch - L'0');
    }
    return n;
}

void CMouseConfig::LoadDeviceFeature(const CDuiString& deviceFolder) {
    const std::string file = FeaturePath(deviceFolder);

    // The file counts from 1 and the array from 0: K1_MAP lands in DeviceKeyIndex[0], K12_MAP in
    // entry 11. Entries 12 to 15 are not touched.
    for (int i = 0; i < kMouseFeatureKeys; ++i) {
        DeviceKeyIndex[i] = ReadInt(file, "KEYMAP", "K" + std::to_string(i + 1) + "_MAP");
    }
    for (int i = 0; i < kMouseFeatureKeys; ++i) {
        DefaultKeyCode[i] = ReadInt(file, "KEYMAP", "K" + std::to_string(i + 1) + "_DEF");
    }
    KeyNum = ReadInt(file, "KEYMAP", "KeyNum");

    LedEffectMap.clear();
    std::uint32_t mask = 0;
    for (int mode = 0; mode < kMouseLedModes; ++mode) {
        const int code = ReadInt(file, "LEDMAP", "LED" + std::to_string(mode) + "_MAP") & 0xFF;
        LedEffectMap[mode] = code;
        // Effect codes 0x81..0x90 own bits 0..15, as on the keyboard: the bit number wraps
        // modulo 32 on the unsigned distance, so a code below 0x81 never shifts by a negative
        // amount (0x01, for one, lands on bit 0); code 0 is no effect.
        if (code != 0) {
            // Code 0x85 gives 4 and sets mask bit 0x10; code 0x91 gives 16 and is left out of the
            // mask, though it stays in LedEffectMap.
            const unsigned bit = (static_cast<unsigned>(code) - 0x81u) & 31u;
            if (bit < 16) mask |= 1u << bit;
        }
    }
    LedEffectMask = static_cast<std::uint16_t>(mask);

    LED_MODE_SW_EN = ReadInt(file, "Config", "LED_MODE_SW_EN");
    WriteTimes = ReadInt(file, "Config", "WriteTimes");
    // A count of 0 would make the apply run queue no command at all, so anything below 1 becomes
    // 4.
    if (WriteTimes <= 0) WriteTimes = 4;
    UI_DPI_GEAR_NUM = ReadInt(file, "Config", "UI_DPI_GEAR_NUM");
    RemoteFirmWareVersion = ReadText(file, "Config", "RemoteFirmWareVersion", 8);
    RemoteCustomVersion = ReadText(file, "Config", "RemoteCustomVersion", 16);
    DongleFirmWareVersion = ReadText(file, "Config", "DongleFirmWareVersion", 8);

    const std::string chip = "Chip" + std::to_string(ChipIndex);
    // A sensor has a few hundred gears at most; a wild count would read the file for ever.
    DPI_GEAR_NUM = std::clamp(ReadInt(file, chip.c_str(), "DPI_GEAR_NUM"), 0, kMaxDpiGears);
    // Starting from an empty table drops the gears of a chip loaded earlier, which would otherwise
    // remain above a smaller DPI_GEAR_NUM.
    GearTable = DpiGearTable();
    for (int gear = 1; gear <= DPI_GEAR_NUM; ++gear) {
        const std::vector<CDuiString> items =
            SplitString(Utf8ToDui(IniReadString(file, chip, std::to_string(gear))), L",");
        // A line "800,7,1" gives the label "800" and the values 7 and 1; "800" alone gives 0 for
        // both. The label is taken from items[0], so the split has to yield at least one item.
        CDuiString label = TrimSpaces(items[0]);
        label.Replace(L"\t", L"");
        GearTable.labels[gear] = label;
        GearTable.firstValues[gear] = items.size() > 1 ? TextToInt(items[1].GetData()) : 0;
        GearTable.secondValues[gear] = items.size() > 2 ? TextToInt(items[2].GetData()) : 0;
    }

    for (int p = 0; p < kMouseStamps; ++p) {
        // Stamps are 16 bits wide, so only the low bits are kept: 65537 would be read as 1.
        ProfileStamps[p] = static_cast<std::uint16_t>(
            ReadInt(file, "RANDOM", "Profile" + std::to_string(p)) & 0xFFFF);
    }
}

// The same values as LoadDeviceFeature, in its order.
void CMouseConfig::TakeDeviceFeature(const CMouseConfig& loaded) {
    ChipIndex = loaded.ChipIndex;
    DeviceKeyIndex = loaded.DeviceKeyIndex;
    DefaultKeyCode = loaded.DefaultKeyCode;
    KeyNum = loaded.KeyNum;
    LedEffectMap = loaded.LedEffectMap;
    LedEffectMask = loaded.LedEffectMask;
    LED_MODE_SW_EN = loaded.LED_MODE_SW_EN;
    WriteTimes = loaded.WriteTimes;
    UI_DPI_GEAR_NUM = loaded.UI_DPI_GEAR_NUM;
    RemoteFirmWareVersion = loaded.RemoteFirmWareVersion;
    RemoteCustomVersion = loaded.RemoteCustomVersion;
    DongleFirmWareVersion = loaded.DongleFirmWareVersion;
    DPI_GEAR_NUM = loaded.DPI_GEAR_NUM;
    GearTable = loaded.GearTable;
    ProfileStamps = loaded.ProfileStamps;
}

// These names also decide which buttons ParseConfigJson accepts, since it fills existing entries
// and adds none.
MouseKeyMap CMouseConfig::MakeKeyTemplate() {
    MouseKeyMap keys;
    for (int n = 0; n < kMouseButtons; ++n) {
        MouseKeyRecord rec;
        rec.Text = L"InitNull";
        keys[CDuiString(kMouseKeyPrefix) + CDuiString(std::to_wstring(n))] = rec;
    }
    return keys;
}

// Replaces the text of every record by the name of its code, so a macro's "M:" text has to be set
// after this call.
void CMouseConfig::ResolveKeyNames() {
    for (MouseKeyMap& keys : KeyMaps) {
        for (auto& [name, rec] : keys) {
            rec.Text = GetKeyDisplayName(rec.Code);
            const int n = MouseButtonNumber(name);
            // A name without a number, or with one of 16 or more, gets default code 0 instead of
            // an index outside the array.
            rec.DefaultCode = n >= 0 && n < kMouseKeySlots ? DefaultKeyCode[n] : 0;
        }
    }
}

// Uses find because a lookup must not add an entry; a code missing from the table gives "Unknown
// Key".
CDuiString CMouseConfig::GetKeyDisplayName(int code) const {
    auto it = MouseKeyNameTable.find(code);
    return it == MouseKeyNameTable.end() ? CDuiString(kMouseUnknownKey) : it->second.displayName;
}

CDuiString CMouseConfig::GetKeyItemName(int code) const {
    auto it = MouseKeyNameTable.find(code);
    return it == MouseKeyNameTable.end() ? CDuiString(kMouseUnknownKey) : it->second.itemName;
}

// The selection of a whole profile sits in its mode entry 0, for profile 2 at index 28. A stored
// 14 or -1 counts as mode 0.
int CMouseConfig::SelectedLedMode(int p) const {
    const int mode = LedModes[LedIndex(p, 0)].curselmode;
    return mode >= 0 && mode < kMouseLedModes ? mode : 0;
}

// The generator is local to the call, so threads share no generator state. 0 is never drawn, which
// keeps a new stamp different from the zeros a full apply writes when the mouse's profile could
// not be read.
std::uint16_t RandomProfileStamp() {
    std::random_device source;
    std::mt19937 gen(source());
    std::uniform_int_distribution<int> dist(1, 65535);
    const int stamp = dist(gen);
    TALQ_LOG(LogCat::Apply, "mouse: new profile stamp " << stamp);
    return static_cast<std::uint16_t>(stamp);
}
