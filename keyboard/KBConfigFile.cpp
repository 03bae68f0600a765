// All-profile configuration files ("/Config/KBConfig.json" and its factory copy
// "/Config/ResetKBConfig.json") and the all-slot export.
#include "keyboard/KBConfig.h"
#include "keyboard/KBJson.h"
#include "keyboard/KBMacroJson.h"
#include "macro/MacroStore.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>

using nlohmann::json;

namespace {

// A null value leaves the table as it is. Profiles beyond maxProfiles are ignored, and profiles
// the array lacks keep their present lighting.
void ReadLedProfiles(const json& led, KBLedMode* table, size_t maxProfiles) {
    if (led.is_null()) return;
    if (!led.is_array()) throw kbjson::ReadError("\"KBled\" is not an array");
    size_t n = std::min(led.size(), maxProfiles);
    for (size_t p = 0; p < n; ++p) {
        KBLedMode* block = table + p * kKBLedModeCount;
        for (int m = 0; m < kKBLedModeCount; ++m) block[m].Clear();
        // at() throws when a profile has fewer than 14 modes, which ends the read; the profiles
        // before it are already in the table.
        for (int m = 0; m < kKBLedModeCount; ++m) kbjson::ReadLedMode(led[p].at(m), block[m]);
    }
}

}  // namespace

// Reads the keys into staged maps, moves them into the model, then reads the lighting and, for the
// current configuration only, the version and slot. A file that does not open changes nothing, and
// errors are reported, not passed to the caller.
void CKBConfig::LoadConfigFile(const CDuiString& deviceFolder, std::uint8_t reset) {
    // The factory copy is read from the program's folder.
    const std::string file =
        reset ? userfiles::FactoryCopyOf(KBDeviceFile(deviceFolder, "Config/ResetKBConfig.json"))
              : KBDeviceFile(deviceFolder, "Config/KBConfig.json");
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    auto& target = reset ? resetKeyMaps : slotKeyMaps;
    // The key entries go into copies of the maps as the parser reads them (each entry an array
    // of per-slot values); the maps take them once the whole file has parsed, as if it had been
    // read first and its sections one after another.
    std::array<KBKeyMap, kKBSlotCount> staged;
    // Starting from the template gives keys the file does not mention their default function.
    // InitKeyTemplate must therefore have run: with an empty template no key would be taken.
    for (auto& map : staged) map = KBKeyTemplate;
    // Receives one key entry from the parser, for example [4, 5]: slot 0 gets 4, slot 1 gets 5,
    // and slots 2 and 3 keep the template's value. Names the template does not know are skipped.
    auto take = [&](kbjson::KeySection section, const std::string& name, const json& v) {
        // The factory copy's macro bindings are not read.
        if (reset && (section == kbjson::kKeyMacros || section == kbjson::kFnKeyMacros)) return;
        if (!v.is_array()) throw kbjson::ReadError("key entry is not an array: " + name);
        const KBText key(kbjson::KeyNameFromJson(name));
        const size_t n = std::min(v.size(), static_cast<size_t>(kKBSlotCount));
        for (size_t i = 0; i < n; ++i) {
            auto it = staged[i].find(key);
            if (it != staged[i].end()) TakeKeyEntry(section, v[i], it->second);
        }
    };
    // Undoes what a section has set so far in all the staged maps, so that earlier entries of it
    // leave nothing behind.
    auto again = [&](kbjson::KeySection section) {
        for (auto& map : staged) RestoreSection(section, map);
    };
    try {
        const kbjson::KeyEntryDocument doc = kbjson::ParseTakingKeyEntries(in, take, again);
        const json& cfg = kbjson::MemberOrNull(doc.rest, "KBconfig");
        std::string why;
        const int bad = kbjson::FirstBadKeySection(cfg, doc, !reset, why);
        // The result is the index of the first faulty section, negative when there is none.
        // Sections after it go back to the template, as if reading had stopped there.
        if (bad >= 0)
            for (auto& map : staged) KeepSectionsUpTo(bad, map);
        // The move comes before the throw on purpose: the keys read up to the fault are kept,
        // while lighting, version and current slot are left alone. If parsing itself throws, this
        // line is not reached and the old maps stay.
        target = std::move(staged);
        if (bad >= 0) throw kbjson::ReadError(why);
        ReadLedProfiles(kbjson::MemberOrNull(cfg, "KBled"),
                        reset ? resetLighting.data() : lighting.data(), kKBLedProfileCount);
        // The factory copy sets neither version nor current slot, so loading it does not switch
        // the slot in use.
        if (!reset) {
            const json& main = kbjson::At(cfg, "KBmain");
            ver = kbjson::LastElementInt(kbjson::At(main, "ver"));
            ReadCurrentSlot(kbjson::At(main, "curporfile"));
        }
    } catch (const std::exception& e) {
        kbjson::ReportError(e);
    }
}

// An out-of-range slot is reported without a throw: curporfile keeps its value and the caller goes
// on loading. The check is against the lighting slots, so LightingOf(curporfile) is not null after
// a value is taken.
void CKBConfig::ReadCurrentSlot(const json& v) {
    int value = kbjson::LastElementInt(v);
    if (!IsLightingSlot(value)) {
        kbjson::ReportError("current slot out of range: " + std::to_string(value));
        return;
    }
    curporfile = value;
}

// Takes version, current slot and lighting from a configuration file and leaves the key maps
// alone. "KBmain" comes first, so a file without it fails before any lighting is changed.
void CKBConfig::LoadLighting(const CDuiString& path) {
    try {
        bool opened = false;
        auto doc = kbjson::ReadDocument(KBFilePath(path), &opened);
        if (!opened) return;
        const json& cfg = kbjson::MemberOrNull(*doc, "KBconfig");
        const json& main = kbjson::At(cfg, "KBmain");
        ver = kbjson::LastElementInt(kbjson::At(main, "ver"));
        ReadCurrentSlot(kbjson::At(main, "curporfile"));
        ReadLedProfiles(kbjson::MemberOrNull(cfg, "KBled"), lighting.data(), kKBLedProfileCount);
    } catch (const std::exception& e) {
        kbjson::ReportError(e);
    }
}

// Writes the keys of slots 0 and 1 as pairs, the lighting of every lighting profile and, if a
// store is set, the macro groups.
void CKBConfig::BuildFullExportJson(json& out) const {
    json cfg = json::object();
    json kbKey = json::object(), fnKey = json::object(), kbMacro = json::object(),
         fnMacro = json::object();
    for (const auto& [name, rec0] : slotKeyMaps[0]) {
        auto it1 = slotKeyMaps[1].find(name);
        // A key that slot 1 lacks is written with slot 0's values, so each array still has two
        // elements.
        const KBKeyRecord& rec1 = it1 != slotKeyMaps[1].end() ? it1->second : rec0;
        std::string n = kbjson::KeyNameToJson(name);
        kbKey[n] = json::array({rec0.KBKey, rec1.KBKey});
        fnKey[n] = json::array({rec0.FnKey, rec1.FnKey});
        auto macro = [](const KBKeyRecord& r) {
            return json{{"grpGuid", DuiToUtf8(r.grpGuid)},
                        {"macGuid", DuiToUtf8(r.macGuid)},
                        {"MemMacId", r.MemMacId}};
        };
        // The Fn layer names its number "FnMemMacId", the member HasFnMemMacId tests for; the two
        // GUID names are the same on both layers.
        auto fnMacroOf = [](const KBKeyRecord& r) {
            return json{{"grpGuid", DuiToUtf8(r.FnGrpGuid)},
                        {"macGuid", DuiToUtf8(r.FnMacGuid)},
                        {"FnMemMacId", r.FnMemMacId}};
        };
        kbMacro[n] = json::array({macro(rec0), macro(rec1)});
        fnMacro[n] = json::array({fnMacroOf(rec0), fnMacroOf(rec1)});
    }
    cfg["KBKey"] = std::move(kbKey);
    cfg["FnKey"] = std::move(fnKey);
    cfg["KBKeyMacro"] = std::move(kbMacro);
    cfg["FnKeyMacro"] = std::move(fnMacro);
    json led = json::array();
    for (int p = 0; p < kKBLedProfileCount; ++p) {
        json modes = json::array();
        for (int m = 0; m < kKBLedModeCount; ++m)
            modes.push_back(kbjson::LedModeToJson(lighting[p * kKBLedModeCount + m]));
        led.push_back(std::move(modes));
    }
    cfg["KBled"] = std::move(led);
    cfg["KBmain"] = {{"ver", ver}, {"curporfile", curporfile}};
    json doc = json::object();
    doc["KBconfig"] = std::move(cfg);
    // 0 marks an all-profile document: ImportDocument then fills slots 0 and 1 instead of the
    // current slot.
    doc["SingleProfile"] = 0;
    if (macroStore) AddMacroGroupsJson(macroStore->groups, doc);
    // Assigned last, so an exception on the way leaves the caller's document as it was.
    out = std::move(doc);
}

// The document is complete in memory before the file is touched.
bool CKBConfig::SaveFullExport(const CDuiString& path) const {
    json doc;
    BuildFullExportJson(doc);
    return kbjson::WriteDocument(KBFilePath(path), doc);
}
