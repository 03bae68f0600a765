// The feature-file sections the page and the apply worker write or read beside the model:
// profile stamps, the lighting mode lists, the profile list; the factory copy of the
// configuration; the single-colour lighting modes.
#include <algorithm>
#include <random>

#include "keyboard/KBConfig.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/StringHelpers.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"

namespace {

std::string FeatureFile(const CDuiString& folder) {
    return KBDeviceFile(folder, "Config/DeviceFeature.ini");
}

}  // namespace

// The range starts at 1 because EnsureProfileStamps takes 0 as a slot that has no stamp yet; the
// upper end is the largest value 16 bits hold.
std::uint16_t NewProfileStamp() {
    std::random_device seed;
    std::mt19937 gen(seed());
    return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(1, 65535)(gen));
}

// The stamp in memory changes before the file is written, so a failed write returns false with
// storedStamps already holding the new value. A bad slot changes neither.
bool CKBConfig::StoreProfileStamp(const CDuiString& deviceFolder, int slot, std::uint16_t stamp) {
    if (!IsValidSlot(slot)) return false;
    storedStamps[slot] = stamp;
    return IniWriteString(FeatureFile(deviceFolder), "RANDOM", "Profile" + std::to_string(slot),
                          std::to_string(stamp));
}

// A single nonzero stamp counts as a stamped device and nothing is written; new stamps are drawn
// only when every slot still holds 0.
bool CKBConfig::EnsureProfileStamps(const CDuiString& deviceFolder) {
    for (std::uint16_t s : storedStamps)
        if (s != 0) return true;
    bool ok = true;
    // The store call stands left of && so that a failure in one slot does not keep the later slots
    // from being written.
    for (int s = 0; s < kKBSlotCount; ++s)
        ok = StoreProfileStamp(deviceFolder, s, NewProfileStamp()) && ok;
    return ok;
}

// Replaces KBConfig.json with the factory copy's bytes, unparsed. The stamps are touched only
// after that write succeeded, and each slot then gets the same fixed stamp 255. The lighting and
// key maps in memory are not reloaded here.
bool CKBConfig::RestoreFactoryConfig(const CDuiString& deviceFolder) {
    auto bytes =
        ReadFileBytes(userfiles::FactoryCopyOf(KBDeviceFile(deviceFolder, "Config/ResetKBConfig.json")));
    if (!bytes) return false;
    if (!WriteFileAtomic(KBDeviceFile(deviceFolder, "Config/KBConfig.json"), *bytes)) return false;
    bool ok = true;
    for (int s = 0; s < kKBSlotCount; ++s) ok = StoreProfileStamp(deviceFolder, s, 255) && ok;
    return ok;
}

// Looks up which modes carry the effect codes 0x81 and 0x84. A code that no mode carries leaves
// its member at 0, which is also a real mode number, so IsSingleColourMode compares the code
// again. If several modes share a code, the last one visited is kept.
void CKBConfig::UpdateSingleColourModes() {
    singleModeA = 0;
    singleModeB = 0;
    for (const auto& [mode, code] : LedEffectMap) {
        if (mode < 0 || mode >= kKBLedModeCount) continue;
        if (code == 0x81) singleModeA = mode;
        if (code == 0x84) singleModeB = mode;
    }
}

bool CKBConfig::IsSingleColourMode(int mode) const {
    auto it = LedEffectMap.find(mode);
    if (it == LedEffectMap.end()) return false;
    return (mode == singleModeA && it->second == 0x81) ||
           (mode == singleModeB && it->second == 0x84);
}

void CKBConfig::UpdateSingleColour(int slot, int mode) {
    const KBLedMode* block = LightingOf(slot);
    if (!block || mode < 0 || mode >= kKBLedModeCount || !IsSingleColourMode(mode)) return;
    int& single = mode == singleModeA ? singleColourA : singleColourB;
    // With entries 1 and 4 enabled the result is 4; with none enabled the earlier choice stays.
    for (int j = 0; j < kKBLedColourCount; ++j)
        if (block[mode].colours[j].enabled) single = j;  // the last enabled one wins
}

// Every mode number gets an entry in the map, also when its key is not in the file.
std::map<int, std::vector<CDuiString>> ReadLedModeLists(const CDuiString& deviceFolder) {
    const std::string file = FeatureFile(deviceFolder);
    std::map<int, std::vector<CDuiString>> lists;
    for (int m = 0; m < kKBLedModeCount; ++m) {
        std::string value = IniReadString(file, "LEDEN", std::to_string(m), "", 4096);
        lists[m] = SplitString(Utf8ToDui(value), L",");
    }
    return lists;
}

// Returns -1 when there is no such slot or no profile at all, and 0 when the stored name is
// unusable. With profileNum 5, "Profile3" gives 3; with profileNum 2 the same text is out of range
// and gives 0.
int KBProfileSection::AppliedProfile(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(applied.size())) return -1;
    if (profileNum <= 0) return -1;
    const CDuiString& key = applied[slot];
    // "Profile%d": the number starts at the eighth character.
    int n = key.GetLength() > 7 ? TextToInt(key.Mid(7).GetData()) : 0;
    if (key.Left(7) != L"Profile" || n < 0 || n >= profileNum) return 0;
    return n;
}

KBProfileSection ReadProfileSection(const CDuiString& deviceFolder) {
    const std::string file = FeatureFile(deviceFolder);
    KBProfileSection p;
    // A count beyond any real list would make the page read files without end.
    p.profileNum = std::clamp(IniReadInt(file, "AddProfile", "ProfileNum"), 0, kKBMaxProfiles);
    for (int n = 0; n < p.profileNum; ++n)
        p.names.push_back(
            Utf8ToDui(IniReadString(file, "AddProfile", "Profile" + std::to_string(n), "", 260)));
    for (int s = 0; s < 2; ++s)
        p.applied[s] = Utf8ToDui(
            IniReadString(file, "AddProfile", "ApplyProfile" + std::to_string(s), "", 260));
    // The current slot indexes the page's slots; anything else selects slot 0.
    p.curProfile = IniReadInt(file, "AddProfile", "CurProfile");
    if (p.curProfile < 0 || p.curProfile >= kKBPageSlotCount) p.curProfile = 0;
    return p;
}
