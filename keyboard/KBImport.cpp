// Import of "*.KB.Config" files. Every importer reads the whole document into scratch copies
// first and changes the model and the macro library only when all of it was read, so a bad
// file leaves both as they were.
#include "keyboard/KBConfig.h"
#include "keyboard/KBJson.h"
#include "keyboard/KBMacroJson.h"
#include "macro/MacroStore.h"
#include "platform/TextCodec.h"

using nlohmann::json;

namespace {

constexpr size_t kImportSlots = 2;

// The per-slot array of a key entry; an all-slot file must carry both page slots.
const json& SlotArray(const std::string& name, const json& v) {
    // A longer array is accepted; the importers read just its first two elements.
    if (!v.is_array() || v.size() < kImportSlots)
        throw kbjson::ReadError("key entry needs two slot values: " + name);
    return v;
}

// Turns an exception into a BadContent result and logs it, so that the importers report a bad file
// through their return value.
KBImportResult Bad(const std::exception& e) {
    KBImportResult r;
    r.status = KBImportStatus::BadContent;
    r.error = e.what();
    kbjson::ReportError(e);
    return r;
}

// The macro groups are optional: a document without "MacroGrpInfo" imports with an empty list.
std::vector<MacroGroupRecord> ReadGroups(const json& doc) {
    if (const json* info = kbjson::Find(doc, "MacroGrpInfo")) return ParseImportGroups(*info);
    return {};
}

}  // namespace

// Imports one profile into the given slot and into the working copies. All reading goes to the
// locals led, keys and groups; the members are assigned after the last read, so an exception while
// reading leaves them untouched.
KBImportResult CKBConfig::ImportProfileJson(const json& doc, int slot) {
    try {
        // Checked first because slot later indexes slotKeyMaps and selects the lighting block that
        // is written to.
        if (!IsLightingSlot(slot)) throw kbjson::ReadError("no such slot: " + std::to_string(slot));
        const json& cfg = kbjson::At(doc, "KBconfig");
        KBLedBlock led{};
        const json& modes = kbjson::At(cfg, "KBled");
        for (int m = 0; m < kKBLedModeCount; ++m) kbjson::ReadLedMode(modes.at(m), led[m]);
        // Starting from the template gives the map its full set of keys before the file's values
        // are read over it.
        KBKeyMap keys = KBKeyTemplate;
        ReadProfileKeys(cfg, keys);
        std::vector<MacroGroupRecord> groups = ReadGroups(doc);

        // The merge gets a pointer to the scratch map, so it has to run before keys is copied and
        // moved into the model below.
        if (macroStore) MergeImportGroups(*macroStore, std::move(groups), {&keys});
        workLighting = led;
        // The copy must come before the move on the next line, which empties keys.
        workKeyMap = keys;
        slotKeyMaps[slot] = std::move(keys);
        std::copy(led.begin(), led.end(), LightingOf(slot));
    } catch (const std::exception& e) {
        return Bad(e);
    }
    KBImportResult r;
    r.status = KBImportStatus::Imported;
    r.single = true;
    return r;
}

// Imports the first two slots from a file whose entries hold one value per slot. "KBled" is
// required, while the key and macro sections may be absent. Unlike the single-profile import, it
// leaves workLighting and workKeyMap alone.
KBImportResult CKBConfig::ImportAllProfilesJson(const json& doc) {
    try {
        const json& cfg = kbjson::At(doc, "KBconfig");
        std::array<KBKeyMap, kImportSlots> maps{KBKeyTemplate, KBKeyTemplate};

        kbjson::ForEachMember(kbjson::MemberOrNull(cfg, "KBKey"),
                              [&](const std::string& name, const json& v) {
                                  const json& a = SlotArray(name, v);
                                  CDuiString key = kbjson::KeyNameFromJson(name);
                                  for (size_t i = 0; i < kImportSlots; ++i) {
                                      auto it = maps[i].find(key);
                                      // Names the template does not know are ignored, so a file
                                      // cannot add keys to the map.
                                      if (it != maps[i].end())
                                          it->second.KBKey = kbjson::ToInt(a[i]);
                                  }
                              });
        kbjson::ForEachMember(kbjson::MemberOrNull(cfg, "FnKey"),
                              [&](const std::string& name, const json& v) {
                                  CDuiString key = kbjson::KeyNameFromJson(name);
                                  for (size_t i = 0; i < kImportSlots; ++i) {
                                      auto it = maps[i].find(key);
                                      if (it == maps[i].end()) continue;
                                      // This section is more lenient than "KBKey": a value that is
                                      // no array, or is too short, does not stop the import. With
                                      // a single element, slot 0 takes it and slot 1 keeps the
                                      // template's code.
                                      try {
                                          it->second.FnKey = kbjson::ToInt(v.at(i));
                                      } catch (const json::exception& e) {
                                          kbjson::ReportError(e);  // skips this element only
                                      }
                                  }
                              });
        const char* macroSections[] = {"KBKeyMacro", "FnKeyMacro"};
        // Layer 0 is the plain key and layer 1 the Fn key; ReadKeyMacro is told which by its
        // second argument.
        for (int layer = 0; layer < 2; ++layer) {
            const json* macros = kbjson::Find(cfg, macroSections[layer]);
            if (!macros) continue;
            kbjson::ForEachMember(*macros, [&](const std::string& name, const json& v) {
                const json& a = SlotArray(name, v);
                CDuiString key = kbjson::KeyNameFromJson(name);
                for (size_t i = 0; i < kImportSlots; ++i) {
                    auto it = maps[i].find(key);
                    if (it != maps[i].end()) ReadKeyMacro(a[i], layer == 1, it->second);
                }
            });
        }

        // Both profiles lie one after the other in a flat array: mode 2 of profile 1 is at
        // kKBLedModeCount + 2. The copy into lighting below relies on that order.
        std::array<KBLedMode, kKBLedModeCount * kImportSlots> led{};
        const json& profiles = kbjson::At(cfg, "KBled");
        if (!profiles.is_array() || profiles.size() < kImportSlots)
            throw kbjson::ReadError("\"KBled\" needs two profiles");
        for (size_t p = 0; p < kImportSlots; ++p)
            for (int m = 0; m < kKBLedModeCount; ++m)
                kbjson::ReadLedMode(profiles[p].at(m), led[p * kKBLedModeCount + m]);
        std::vector<MacroGroupRecord> groups = ReadGroups(doc);

        // Both maps go into one merge call, again before they are moved into slotKeyMaps.
        if (macroStore) MergeImportGroups(*macroStore, std::move(groups), {&maps[0], &maps[1]});
        importLighting = led;
        for (size_t i = 0; i < kImportSlots; ++i) slotKeyMaps[i] = std::move(maps[i]);
        std::copy(led.begin(), led.end(), lighting.begin());
    } catch (const std::exception& e) {
        return Bad(e);
    }
    KBImportResult r;
    r.status = KBImportStatus::Imported;
    return r;
}

// Hands over the parsed document only on success; on every failure doc stays as the caller passed
// it. Here "SingleProfile" merely has to exist; ImportDocument reads its value.
KBImportResult ReadImportFile(const CDuiString& path, json& doc) {
    KBImportResult r;
    try {
        bool opened = false;
        auto parsed = kbjson::ReadDocument(KBFilePath(path), &opened);
        if (!opened) return r;  // NotReadable
        // Valid JSON that is no object ends here too, since Find returns nullptr for it.
        if (!kbjson::Find(*parsed, "SingleProfile")) {
            r.status = KBImportStatus::NoSingleProfile;
            return r;
        }
        doc = std::move(*parsed);
    } catch (const std::exception& e) {
        kbjson::ReportError(e);
        r.status = KBImportStatus::NotJson;
        r.error = e.what();
        return r;
    }
    r.status = KBImportStatus::Imported;
    return r;
}

// Only the value 1 means a single profile, which goes to currentSlot. Any other number is read as
// an all-slot file, and currentSlot is then unused.
KBImportResult CKBConfig::ImportDocument(const json& doc, int currentSlot) {
    int kind = 0;
    try {
        kind = kbjson::ToInt(kbjson::At(doc, "SingleProfile"));
    } catch (const std::exception& e) {
        return Bad(e);
    }
    return kind == 1 ? ImportProfileJson(doc, currentSlot) : ImportAllProfilesJson(doc);
}

KBImportResult CKBConfig::ImportFile(const CDuiString& path, int currentSlot) {
    json doc;
    KBImportResult r = ReadImportFile(path, doc);
    if (!r.ok()) return r;
    return ImportDocument(doc, currentSlot);
}
