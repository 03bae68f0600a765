/*
 * Moves values between a device's INI files and the CMouseConfig model, and answers the mouse
 * page's lookups over that model. Nothing is cached: the feature-file functions build the path
 * from the device folder on each call, and what they load or change is kept in the config passed
 * in. LoadChipResetDpi takes gears as the file gives them, so ClampStageGears has to follow it
 * before the gears can be relied on to be in range. Functions that write several keys try each of
 * them and report a failure at the end, so a false result can still mean that some keys were
 * written.
 */
#include "mouse/MouseFeature.h"

#include <climits>
#include <cwctype>
#include <string>

#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/StringHelpers.h"
#include "platform/TextCodec.h"

namespace {

std::string FeaturePath(const CDuiString& deviceFolder) {
    return ResolvePathNoCase(DuiToUtf8(MouseFeatureFile(deviceFolder)));
}

// Saving and loading meet in the same section only while ChipIndex is the same: index 2 gives
// "ChipReset2" for both.
std::string ChipResetSection(const CMouseConfig& config) {
    return "ChipReset" + std::to_string(config.ChipIndex);
}

// Leading decimal part of a text (after blanks and a sign), saturated to the int range.
long long LeadingNumber(const CDuiString& text) {
    const std::wstring& s = text.str();
    size_t i = 0;
    while (i < s.size() && (s[i] == L' ' || s[i] == L'\t')) ++i;
    bool negative = false;
    // Takes one sign at most and steps past it. A text without digits after it, such as "-", ends
    // as 0.
    if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) negative = s[i++] == L'-';
    long long n = 0;
    for (; i < s.size() && std::iswdigit(s[i]); ++i) {
        n = n * 10 + (s[i] - L'0');
        // Clamping after each digit keeps the next n * 10 + 9 well inside long long, however many
        // digits follow. Text after the digits is ignored, so "1600 DPI" gives 1600.
        if (n > INT_MAX) n = INT_MAX;
    }
    return negative ? -n : n;
}

struct PanelEntry {
    int item;
    // An entry that names one control leaves the second pointer null, and LedPanelVisibility skips
    // it.
    const wchar_t* controls[2];
};

// Item of a LEDEN line to the lighting-panel controls it shows or hides.
const PanelEntry kPanelEntries[] = {
    {3, {L"label_MouseLed_ColText"}},
    {4, {L"btn_MouseLed_ColVal0"}},
    {5, {L"btn_MouseLed_ColVal1"}},
    {6, {L"btn_MouseLed_ColVal2"}},
    {7, {L"btn_MouseLed_ColVal3"}},
    {8, {L"btn_MouseLed_ColVal4"}},
    {9, {L"btn_MouseLed_ColVal5"}},
    {10, {L"btn_MouseLed_ColVal6"}},
    {11, {L"MouseLedColorButton", L"chk_MouseLed_ColEn0"}},
    {12, {L"chk_MouseLed_ColEn1"}},
    {13, {L"chk_MouseLed_ColEn2"}},
    {14, {L"chk_MouseLed_ColEn3"}},
    {15, {L"chk_MouseLed_ColEn4"}},
    {16, {L"chk_MouseLed_ColEn5"}},
    {17, {L"chk_MouseLed_ColEn6"}},
    {18, {L"MouseLedBrightButton", L"label_MouseLed_BrightText"}},
    {19, {L"slider_MouseLed_BrightVal"}},
    {20, {L"label_MouseLed_BrightValText"}},
    {21, {L"MouseLedSpeedButton", L"label_MouseLed_SpeedText"}},
    {22, {L"slider_MouseLed_SpeedVal"}},
    {23, {L"label_MouseLed_SpeedValText"}},
    {24, {L"label_MouseLed_SymmeText"}},
    {25, {L"Chk_MouseLed_SymnetryVal"}},
    {26, {L"MouseLedDirectionButton", L"label_MouseLed_DirtectText"}},
    {27, {L"opt_MouseLed_BackwardVal"}},
    {28, {L"opt_MouseLed_PositiveVal"}},
    {29, {L"opt_MouseLed_TwowayVal"}},
    {30, {L"opt_MouseLed_CoverVal"}},
};
// One more than the highest item in kPanelEntries (30). LedPanelVisibility checks a line's length
// against it once and then indexes without further checks, so an entry with a higher item needs
// this raised too.
constexpr size_t kPanelItems = 31;

}  // namespace

LedModeTable LoadLedModeTable(const CDuiString& deviceFolder) {
    const std::string file = FeaturePath(deviceFolder);
    LedModeTable table;
    // Each mode gets an entry, even when its key is missing, so a lookup by a mode in this range
    // finds one.
    for (int mode = 0; mode < kMouseLedModes; ++mode) {
        table[mode] =
            SplitString(Utf8ToDui(IniReadString(file, "LEDEN", std::to_string(mode))), L",");
    }
    return table;
}

std::vector<std::pair<CDuiString, bool>> LedPanelVisibility(const std::vector<CDuiString>& line) {
    std::vector<std::pair<CDuiString, bool>> out;
    if (line.size() < kPanelItems) return out;
    for (const PanelEntry& entry : kPanelEntries) {
        const bool shown = TextToInt(line[entry.item].GetData()) != 0;
        for (const wchar_t* control : entry.controls) {
            if (control) out.emplace_back(control, shown);
        }
    }
    return out;
}

CDuiString LedModeAnimation(const std::vector<CDuiString>& line) {
    // The picture name is the second item, so a line needs two items even though the first is not
    // read here.
    if (line.size() < 2) return CDuiString();
    return CDuiString(L"./res/MouseVorn/mouseled/") + line[1];
}

bool SaveChipResetDpi(const CMouseConfig& config, const CDuiString& deviceFolder) {
    const std::string file = FeaturePath(deviceFolder);
    bool ok = true;
    for (int p = 0; p < kMouseProfiles; ++p) {
        std::string text;
        for (int k = 0; k < kMouseDpiStages; ++k) {
            if (k) text += ',';
            text += std::to_string(config.DpiProfiles[p].stages[k].gear);
        }
        // The write stands before "&& ok" on purpose: the other way round, one failed profile
        // would short-circuit the writes of those after it.
        ok = IniWriteString(file, ChipResetSection(config), "profile" + std::to_string(p), text) &&
             ok;
    }
    return ok;
}

void LoadChipResetDpi(CMouseConfig& config, const CDuiString& deviceFolder,
                      const CDuiString& prefix) {
    const std::string file = FeaturePath(deviceFolder);
    const std::string key = DuiToUtf8(prefix);
    for (int p = 0; p < kMouseProfiles; ++p) {
        const std::vector<CDuiString> items = SplitString(
            Utf8ToDui(IniReadString(file, ChipResetSection(config), key + std::to_string(p))),
            L",");
        // Stages without an item keep the gear they had: "3,5" sets stages 0 and 1 and leaves the
        // others alone. The numbers are not checked against the gear table here.
        for (size_t k = 0; k < items.size() && k < kMouseDpiStages; ++k) {
            config.DpiProfiles[p].stages[k].gear = TextToInt(items[k].GetData());
        }
    }
}

bool StoreProfileStamp(CMouseConfig& config, const CDuiString& deviceFolder, int profile,
                       std::uint16_t stamp) {
    if (profile < 0 || profile >= kMouseStamps) return false;
    // The model takes the stamp before the file does, so after a false result from the write the
    // two may differ. An index out of range changes neither.
    config.ProfileStamps[profile] = stamp;
    return IniWriteInt(FeaturePath(deviceFolder), "RANDOM", "Profile" + std::to_string(profile),
                       stamp);
}

bool RenewAllProfileStamps(CMouseConfig& config, const CDuiString& deviceFolder) {
    bool ok = true;
    for (int p = 0; p < kMouseStamps; ++p) {
        ok = StoreProfileStamp(config, deviceFolder, p, RandomProfileStamp()) && ok;
    }
    return ok;
}

void ClampStageGears(CMouseConfig& config) {
    for (MouseAdvProfile& prof : config.DpiProfiles) {
        for (DpiStage& st : prof.stages) {
            // The upper limit comes first so that the lower one has the last word: with
            // DPI_GEAR_NUM 0, gear 5 becomes 0 and then 1. A gear therefore never ends below 1.
            if (st.gear > config.DPI_GEAR_NUM) st.gear = config.DPI_GEAR_NUM;
            if (st.gear < 1) st.gear = 1;
        }
    }
}

void DisableStagesBeyondDevice(CMouseConfig& config, int profile) {
    // A feature file without the number names no limit: switching every stage off would
    // leave the mouse without a DPI stage.
    if (config.UI_DPI_GEAR_NUM <= 0) return;
    MouseAdvProfile& prof = config.Profile(profile);
    for (int k = 0; k < kMouseDpiStages; ++k) {
        // Stage indexes start at 0, so a limit of 5 switches off stages 5 and up and keeps 0 to 4
        // as they are. No stage is ever switched on here.
        if (k >= config.UI_DPI_GEAR_NUM) prof.stages[k].enabled = 0;
    }
}

CDuiString DpiGearText(const CMouseConfig& config, int gear) {
    if (gear == 0) gear = 1;
    // The device's gear count decides first: a gear above it reads "Null" even if the table has a
    // label for it.
    if (gear < 0 || gear > config.DPI_GEAR_NUM) return L"Null";
    auto it = config.GearTable.labels.find(gear);
    return it == config.GearTable.labels.end() ? CDuiString(L"Null") : it->second;
}

// Tries three matches in turn: the exact label, the same leading number, then the nearest number.
// A text below the first label's number or above the last one's gets that end gear. This relies on
// the labels' numbers rising in the table's order, because the first and last entries serve as
// minimum and maximum.
int GearForText(const CMouseConfig& config, const CDuiString& text) {
    const auto& labels = config.GearTable.labels;
    if (labels.empty()) return -1;
    for (const auto& [gear, label] : labels) {
        if (label == text) return gear;
    }
    const long long t = LeadingNumber(text);
    std::vector<std::pair<int, long long>> gears;
    for (const auto& [gear, label] : labels) gears.emplace_back(gear, LeadingNumber(label));

    if (t < gears.front().second) return gears.front().first;
    if (t > gears.back().second) return gears.back().first;
    for (const auto& [gear, number] : gears) {
        if (number == t) return gear;
    }
    // The number now lies strictly between the first and the last label's, so some neighbouring
    // pair has it in between.
    for (size_t i = 0; i + 1 < gears.size(); ++i) {
        const long long a = gears[i].second;
        const long long b = gears[i + 1].second;
        // The signs differ only when the number lies between a and b. Doubling it avoids a
        // fraction, and a tie goes to the higher gear: between 800 and 1600, 1200 gives 2400 >=
        // 2400 and picks 1600, while 1199 gives 2398 and picks 800.
        if ((t - a < 0) != (t - b < 0)) return 2 * t >= a + b ? gears[i + 1].first : gears[i].first;
    }
    return -1;
}

// The result is an index into the list names of MouseKeyTabList, so the two must change together.
// Codes that no test claims, such as 7 to 10, end on tab 0.
int MouseKeyTabForCode(int code) {
    if ((code >= 0 && code <= 5) || code == 101 || code == 102) return 0;
    if (code == 100 || (code >= 103 && code <= 110)) return 1;
    if (code >= kMouseCodeMacro) return 2;
    if (code == 6 || code == 11 || code == 12) return 4;
    if (code == 16 || code == 21) return 6;
    if ((code >= 22 && code <= 26) || code == 50 || code == 51) return 5;
    if (code >= 29 && code <= 39) return 3;
    return 0;
}

CDuiString MouseKeyTabList(int tab) {
    static const wchar_t* const kLists[] = {
        L"list_MouseKey_Mouse", L"list_MouseKey_ShortCut", L"",
        L"list_MouseKey_Media", L"list_MouseKey_DPI",      L"list_MouseKey_Mode",
        L"list_MouseKey_Led"};
    // The 7 has to match the number of entries in kLists.
    return tab >= 0 && tab < 7 ? CDuiString(kLists[tab]) : CDuiString();
}

int MouseFunctionCodeFromItemName(const CDuiString& itemName) {
    static const CDuiString kPrefix = L"ItemValue";
    if (itemName.Left(kPrefix.GetLength()) != kPrefix) return 0;
    const int end = itemName.Find(L'_', kPrefix.GetLength());
    // In "ItemValue101_x" the underscore is at 12 and the prefix is 9 long, so three digits are
    // taken and the code is 101.
    const CDuiString digits =
        itemName.Mid(kPrefix.GetLength(), end < 0 ? -1 : end - kPrefix.GetLength());
    if (digits.IsEmpty()) return 0;
    long long n = 0;
    for (wchar_t ch : digits.str()) {
        if (!std::iswdigit(ch)) return 0;
        n = n * 10 + (ch - L'0');
        // A number too large for int counts as no code, unlike LeadingNumber, which saturates.
        if (n > INT_MAX) return 0;
    }
    return static_cast<int>(n);
}

void AddMouseKeyName(CMouseConfig& config, const CDuiString& itemName,
                     const CDuiString& displayName) {
    const int code = MouseFunctionCodeFromItemName(itemName);
    // Code 0 is a valid function but also the answer for an unreadable name, so a 0 is accepted
    // only with the literal prefix "ItemValue0_" (11 characters). Without this test any odd item
    // name would overwrite the entry of code 0.
    if (code == 0 && itemName.Left(11) != L"ItemValue0_") return;
    config.MouseKeyNameTable[code] = MouseKeyName{itemName, displayName};
}

bool CanReassignButton(const CMouseConfig& config, int profile, const CDuiString& controlName) {
    // Profiles beyond the key maps wrap round to the first ones, and a negative profile uses map
    // 0.
    const int p = profile >= 0 ? profile % kMouseKeyMaps : 0;
    if (p >= static_cast<int>(config.KeyMaps.size())) return true;
    const MouseKeyMap& keys = config.KeyMaps[p];
    auto it = keys.find(controlName);
    // Only a button that now has the left-click function can be refused; the loop then looks for a
    // second one, so that the profile keeps at least one.
    if (it == keys.end() || it->second.Code != kMouseCodeLeft) return true;
    for (const auto& [name, rec] : keys) {
        if (name != controlName && rec.Code == kMouseCodeLeft) return true;
    }
    return false;
}

// Options 0, 1, 2, 3 stand for codes 8, 4, 2, 1. ReportRateIndexFromCode is the inverse and must
// be changed along with it.
int ReportRateCodeFromIndex(int index) {
    switch (index) {
        case 3:
            return 1;
        case 2:
            return 2;
        case 1:
            return 4;
        default:
            return 8;
    }
}

int ReportRateIndexFromCode(int code) {
    switch (code) {
        case 1:
            return 3;
        case 2:
            return 2;
        case 4:
            return 1;
        default:
            return 0;
    }
}

int LedModeFromEffectCode(const std::map<int, int>& ledEffectMap, int reportedCode) {
    // Clears bit 6 before comparing: a reported 0x43 is looked up as 3.
    const int code = reportedCode & ~0x40;
    for (const auto& [mode, effect] : ledEffectMap) {
        // Without the test for 0, a report of 0x40 would become 0 and match a mode that has no
        // effect. When two modes share a code, the lower mode wins, as the map is sorted by mode.
        if (effect != 0 && effect == code && mode >= 0 && mode < kMouseLedModes) return mode;
    }
    return -1;
}

int DpiStageFromReport(int stageNumber) {
    return stageNumber >= 1 && stageNumber <= kMouseDpiStages ? stageNumber - 1 : -1;
}

namespace {

// Pairs an INI key with the int member it fills, so that one loop can serve a whole list. A new
// setting needs a row in each list it should take part in.
struct SettingField {
    const char* key;
    int CMouseConfig::*field;
};

const SettingField kSetFields[] = {{"SavePowerSelect", &CMouseConfig::SavePowerSelect},
                                   {"SleepTime", &CMouseConfig::SleepTime},
                                   {"LODHeight", &CMouseConfig::LODHeight},
                                   {"StraightLineCorrectEn", &CMouseConfig::StraightLineCorrectEn},
                                   {"RippleCtrlEn", &CMouseConfig::RippleCtrlEn}};
const SettingField kResetFields[] = {
    {"LODHeight", &CMouseConfig::LODHeight},
    {"SleepTime", &CMouseConfig::SleepTime},
    {"PDTime", &CMouseConfig::PDTime},
    {"StraightLineCorrectEn", &CMouseConfig::StraightLineCorrectEn},
    {"RippleCtrlEn", &CMouseConfig::RippleCtrlEn}};
const SettingField kSavedFields[] = {
    {"LODHeight", &CMouseConfig::LODHeight},
    {"SleepTime", &CMouseConfig::SleepTime},
    {"StraightLineCorrectEn", &CMouseConfig::StraightLineCorrectEn},
    {"RippleCtrlEn", &CMouseConfig::RippleCtrlEn}};

}  // namespace

void LoadMouseSettings(CMouseConfig& config, const CDuiString& settingsFile) {
    const std::string file = ResolvePathNoCase(DuiToUtf8(settingsFile));
    for (const SettingField& f : kSetFields) config.*f.field = IniReadInt(file, "Set", f.key);
}

// Only the model gets the factory values; section Set keeps the old ones until SaveMouseSettings
// is called.
void LoadMouseResetSettings(CMouseConfig& config, const CDuiString& settingsFile) {
    const std::string file = ResolvePathNoCase(DuiToUtf8(settingsFile));
    for (const SettingField& f : kResetFields) config.*f.field = IniReadInt(file, "Reset", f.key);
}

bool SaveMouseSettings(const CMouseConfig& config, const CDuiString& settingsFile) {
    const std::string file = ResolvePathNoCase(DuiToUtf8(settingsFile));
    bool ok = true;
    for (const SettingField& f : kSavedFields) {
        // Writes first and combines afterwards, so one failed key does not keep the rest from
        // being tried.
        ok = IniWriteInt(file, "Set", f.key, config.*f.field) && ok;
    }
    return ok;
}
