// Single-profile files ("/Config/Profile%d.json") and the export of the current profile.
#include "keyboard/KBConfig.h"
#include "keyboard/KBJson.h"
#include "keyboard/KBMacroJson.h"
#include "macro/MacroStore.h"
#include "platform/TextCodec.h"

using nlohmann::json;

namespace {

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
    std::optional<json> doc;
    try {
        bool opened = false;
        doc = kbjson::ReadDocument(KBFilePath(path), &opened);
        if (!opened) return;
        const json& cfg = kbjson::At(*doc, "KBconfig");
        ReadSlotNumber(kbjson::At(kbjson::At(cfg, "KBmain"), "curporfile"), workCurporfile);

        for (auto& m : workLighting) m.Clear();
        const json& led = kbjson::At(cfg, "KBled");
        for (int m = 0; m < kKBLedModeCount; ++m) kbjson::ReadLedMode(led.at(m), workLighting[m]);

        workKeyMap = KBKeyTemplate;
        ReadProfileKeys(cfg, workKeyMap);
    } catch (const std::exception& e) {
        kbjson::ReportError(e);
    }
}

void CKBConfig::ReadProfileKeys(const json& cfg, KBKeyMap& map) {
    kbjson::ForEachMember(kbjson::MemberOrNull(cfg, "KBKey"),
                          [&](const std::string& name, const json& v) {
                              auto it = map.find(kbjson::KeyNameFromJson(name));
                              if (it != map.end()) it->second.KBKey = kbjson::ToInt(v);
                          });
    kbjson::ForEachMember(kbjson::MemberOrNull(cfg, "FnKey"),
                          [&](const std::string& name, const json& v) {
                              auto it = map.find(kbjson::KeyNameFromJson(name));
                              if (it == map.end()) return;
                              try {
                                  it->second.FnKey = kbjson::ToInt(v);
                              } catch (const json::exception& e) {
                                  kbjson::ReportError(e);  // a bad Fn code skips this key only
                              }
                          });
    if (const json* macros = kbjson::Find(cfg, "KBKeyMacro")) {
        kbjson::ForEachMember(*macros, [&](const std::string& name, const json& v) {
            auto it = map.find(kbjson::KeyNameFromJson(name));
            if (it == map.end()) return;
            ReadKeyMacro(v, false, it->second);
        });
    }
    if (const json* macros = kbjson::Find(cfg, "FnKeyMacro")) {
        kbjson::ForEachMember(*macros, [&](const std::string& name, const json& v) {
            auto it = map.find(kbjson::KeyNameFromJson(name));
            if (it == map.end()) return;
            ReadKeyMacro(v, true, it->second);
        });
    }
}

void CKBConfig::ReadKeyMacro(const json& v, bool fnLayer, KBKeyRecord& rec) {
    if (!v.is_object()) throw kbjson::ReadError("key macro entry is not an object");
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
    for (int m = 0; m < kKBLedModeCount; ++m) led.push_back(kbjson::LedModeToJson(block[m]));
    cfg["KBled"] = std::move(led);
    cfg["KBmain"] = {{"curporfile", workCurporfile}};
    out = json::object();
    out["KBconfig"] = std::move(cfg);
    out["SingleProfile"] = 1;
    return true;
}

bool CKBConfig::BuildProfileJson(json& out) {
    int slot = curporfile;
    if (saveOverride) {
        slot = overrideSlot;
        saveOverride = false;
    }
    return BuildSlotProfileJson(slot, out);
}

bool CKBConfig::BuildProfileExportJson(json& out) const {
    if (!BuildSlotProfileJson(curporfile, out)) return false;
    if (macroStore) AddMacroGroupsJson(macroStore->groups, out);
    return true;
}

bool CKBConfig::SaveProfileFile(const CDuiString& path) {
    json doc;
    if (!BuildProfileJson(doc)) return false;
    return kbjson::WriteDocument(KBFilePath(path), doc);
}

bool CKBConfig::SaveProfileExport(const CDuiString& path) const {
    json doc;
    if (!BuildProfileExportJson(doc)) return false;
    return kbjson::WriteDocument(KBFilePath(path), doc);
}
