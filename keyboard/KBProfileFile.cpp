// Single-profile files ("/Config/Profile%d.json") and the export of the current profile.
#include "keyboard/KBConfig.h"
#include "keyboard/KBJson.h"
#include "keyboard/KBMacroJson.h"
#include "macro/MacroStore.h"
#include "platform/TextCodec.h"

#include <fstream>

using nlohmann::json;

namespace {

// An out-of-range number is reported, not thrown: target keeps its value and the load goes on to
// the lighting and the keys.
void ReadSlotNumber(const json& v, int& target) {
    int value = kbjson::LastElementInt(v);
    // A slot number indexes the lighting table; one outside it is not taken over.
    if (!CKBConfig::IsLightingSlot(value)) {
        kbjson::ReportError("slot number out of range: " + std::to_string(value));
        return;
    }
    target = value;
}

}  // namespace

void CKBConfig::LoadProfileFile(const CDuiString& path) {
    std::ifstream in(KBFilePath(path), std::ios::binary);
    if (!in) return;
    // The key entries go into a copy of the map as the parser reads them; the map takes them
    // once the file has parsed and its main values and lighting have been read.
    KBKeyMap staged = KBKeyTemplate;
    auto take = [&](kbjson::KeySection section, const std::string& name, const json& v) {
        TakeProfileEntry(section, name, v, staged);
    };
    auto again = [&](kbjson::KeySection section) { RestoreSection(section, staged); };
    try {
        const kbjson::KeyEntryDocument doc = kbjson::ParseTakingKeyEntries(in, take, again);
        const json& cfg = kbjson::At(doc.rest, "KBconfig");
        ReadSlotNumber(kbjson::At(kbjson::At(cfg, "KBmain"), "curporfile"), workCurporfile);

        for (auto& m : workLighting) m.Clear();
        const json& led = kbjson::At(cfg, "KBled");
        for (int m = 0; m < kKBLedModeCount; ++m) kbjson::ReadLedMode(led.at(m), workLighting[m]);

        std::string why;
        const int bad = kbjson::FirstBadKeySection(cfg, doc, true, why);
        // Entries of later sections were already staged during parsing, so they are taken back to
        // the template here. With bad = 1, sections 0 and 1 stay and those from 2 on are reset.
        if (bad >= 0) KeepSectionsUpTo(bad, staged);
        workKeyMap = std::move(staged);
        // Thrown only after the move, so the kept sections are in place when the catch below
        // reports the reason.
        if (bad >= 0) throw kbjson::ReadError(why);
    } catch (const std::exception& e) {
        kbjson::ReportError(e);
    }
}

void CKBConfig::TakeProfileEntry(kbjson::KeySection section, const std::string& name,
                                 const json& v, KBKeyMap& map) {
    // A name the map lacks is dropped, so a file cannot add keys: the staged map starts as the
    // template and keeps its set of names.
    auto it = map.find(kbjson::KeyNameFromJson(name));
    if (it != map.end()) TakeKeyEntry(section, v, it->second);
}

// Works on a document already in memory, yet sends each entry through TakeProfileEntry as
// LoadProfileFile does, so both follow the same rules. An exception from an entry leaves map
// partly filled.
void CKBConfig::ReadProfileKeys(const json& cfg, KBKeyMap& map) {
    for (int s = 0; s < kbjson::kKeySectionCount; ++s) {
        const auto section = static_cast<kbjson::KeySection>(s);
        kbjson::ForEachMember(kbjson::MemberOrNull(cfg, kbjson::kKeySectionNames[s]),
                              [&](const std::string& name, const json& v) {
                                  TakeProfileEntry(section, name, v, map);
                              });
    }
}

void CKBConfig::KeepSectionsUpTo(int last, KBKeyMap& map) const {
    for (int s = last + 1; s < kbjson::kKeySectionCount; ++s)
        RestoreSection(static_cast<kbjson::KeySection>(s), map);
}

// Resets just the fields that TakeKeyEntry can set for this section; the own code, texts and
// matrix position stay. The two must agree: a field read there but not restored here would keep a
// value from a refused section.
void CKBConfig::RestoreSection(kbjson::KeySection section, KBKeyMap& map) const {
    for (auto& [name, rec] : map) {
        auto t = KBKeyTemplate.find(name);
        if (t == KBKeyTemplate.end()) continue;
        const KBKeyRecord& tmpl = t->second;
        switch (section) {
            case kbjson::kKeyCodes:
                rec.KBKey = tmpl.KBKey;
                break;
            case kbjson::kFnKeyCodes:
                rec.FnKey = tmpl.FnKey;
                break;
            case kbjson::kKeyMacros:
                rec.grpGuid = tmpl.grpGuid;
                rec.macGuid = tmpl.macGuid;
                rec.MemMacId = tmpl.MemMacId;
                break;
            case kbjson::kFnKeyMacros:
                rec.FnGrpGuid = tmpl.FnGrpGuid;
                rec.FnMacGuid = tmpl.FnMacGuid;
                rec.FnMemMacId = tmpl.FnMemMacId;
                break;
            case kbjson::kKeySectionCount:
                break;
        }
    }
}

// A bad normal code or macro entry goes up to the caller as an exception; just the Fn code has a
// catch of its own, limited to json::exception.
void CKBConfig::TakeKeyEntry(kbjson::KeySection section, const json& v, KBKeyRecord& rec) {
    switch (section) {
        case kbjson::kKeyCodes:
            rec.KBKey = kbjson::ToInt(v);
            break;
        case kbjson::kFnKeyCodes:
            try {
                rec.FnKey = kbjson::ToInt(v);
            } catch (const json::exception& e) {
                kbjson::ReportError(e);  // a bad Fn code skips this key only
            }
            break;
        case kbjson::kKeyMacros:
        case kbjson::kFnKeyMacros:
            ReadKeyMacro(v, section == kbjson::kFnKeyMacros, rec);
            break;
        case kbjson::kKeySectionCount:
            break;
    }
}

void CKBConfig::ReadKeyMacro(const json& v, bool fnLayer, KBKeyRecord& rec) {
    if (!v.is_object()) throw kbjson::ReadError("key macro entry is not an object");
    // Both GUIDs are read before either is stored, so an entry lacking one leaves the record as it
    // was. The layers share these two member names and differ in the name of the number. Without a
    // number the record keeps the one it had.
    CDuiString grp = kbjson::GuidText(kbjson::At(v, "grpGuid"));
    CDuiString mac = kbjson::GuidText(kbjson::At(v, "macGuid"));
    if (fnLayer) {
        rec.FnGrpGuid = grp;
        rec.FnMacGuid = mac;
        if (HasFnMemMacId(v)) rec.FnMemMacId = kbjson::ToInt(v.at("FnMemMacId"));
    } else {
        rec.grpGuid = grp;
        rec.macGuid = mac;
        if (HasMemMacId(v)) rec.MemMacId = kbjson::ToInt(v.at("MemMacId"));
    }
}

bool CKBConfig::BuildSlotProfileJson(int slot, json& out) const {
    // Comes first so that a slot without lighting ends here, before slotKeyMaps is indexed and
    // with out untouched.
    const KBLedMode* block = LightingOf(slot);
    if (!block) return false;
    json cfg = json::object();
    json kbKey = json::object(), fnKey = json::object(), kbMacro = json::object(),
         fnMacro = json::object();
    for (const auto& [name, rec] : slotKeyMaps[slot]) {
        std::string n = kbjson::KeyNameToJson(name);
        kbKey[n] = rec.KBKey;
        fnKey[n] = rec.FnKey;
        kbMacro[n] = {{"grpGuid", DuiToUtf8(rec.grpGuid)},
                      {"macGuid", DuiToUtf8(rec.macGuid)},
                      {"MemMacId", rec.MemMacId}};
        fnMacro[n] = {{"grpGuid", DuiToUtf8(rec.FnGrpGuid)},
                      {"macGuid", DuiToUtf8(rec.FnMacGuid)},
                      {"FnMemMacId", rec.FnMemMacId}};
    }
    cfg["KBKey"] = std::move(kbKey);
    cfg["FnKey"] = std::move(fnKey);
    cfg["KBKeyMacro"] = std::move(kbMacro);
    cfg["FnKeyMacro"] = std::move(fnMacro);
    json led = json::array();
    // The position in the array is the mode's number; LoadProfileFile reads the modes back by
    // index.
    for (int m = 0; m < kKBLedModeCount; ++m) led.push_back(kbjson::LedModeToJson(block[m]));
    cfg["KBled"] = std::move(led);
    cfg["KBmain"] = {{"curporfile", workCurporfile}};
    out = json::object();
    out["KBconfig"] = std::move(cfg);
    out["SingleProfile"] = 1;
    return true;
}

// The override serves one call: with saveOverride set and overrideSlot 2, this call builds slot 2
// and the next one curporfile again. The flag is cleared before the build, so a failed build uses
// it up as well.
bool CKBConfig::BuildProfileJson(json& out) {
    int slot = curporfile;
    if (saveOverride) {
        slot = overrideSlot;
        saveOverride = false;
    }
    return BuildSlotProfileJson(slot, out);
}

// Does not look at saveOverride, so a pending override is still there for the next
// BuildProfileJson. The whole library goes in, whether or not a key of the slot is bound to a
// group.
bool CKBConfig::BuildProfileExportJson(json& out) const {
    if (!BuildSlotProfileJson(curporfile, out)) return false;
    if (macroStore) AddMacroGroupsJson(macroStore->groups, out);
    return true;
}

bool CKBConfig::SaveProfileFile(const CDuiString& path) {
    json doc;
    // A failed build returns before WriteDocument, so a file already at path stays as it is.
    if (!BuildProfileJson(doc)) return false;
    return kbjson::WriteDocument(KBFilePath(path), doc);
}

bool CKBConfig::SaveProfileExport(const CDuiString& path) const {
    json doc;
    if (!BuildProfileExportJson(doc)) return false;
    return kbjson::WriteDocument(KBFilePath(path), doc);
}
