/*
 * Turns the library's macro groups into the JSON of an export file and back, then folds parsed
 * groups into the library. Writing passes each macro's data through a fixed list of members.
 * Reading builds plain records and touches no library, so a file with a wrong value is refused
 * before MergeImportGroups, which changes both the store and the key maps, is given anything.
 */
#include "keyboard/KBMacroJson.h"

#include "keyboard/KBJson.h"
#include "macro/MacroStore.h"
#include "platform/TextCodec.h"

using nlohmann::json;

namespace {

// The members of "macData" that an export carries; the library file's counters stay out.
const char* const kExportMacDataKeys[] = {"rptType", "macRpt", "num",   "macSta",
                                          "macVal",  "extVal", "macDly"};

// Copies by list instead of erasing from the full object, so a member that MacDataToJson gains
// later stays out of exports until it is named in kExportMacDataKeys. A listed member that it did
// not write is left out, not written as null.
json ExportMacData(const MacroDataBlock& block) {
    json full = MacDataToJson(block);
    json out = json::object();
    for (const char* key : kExportMacDataKeys) {
        auto it = full.find(key);
        if (it != full.end()) out[key] = *it;
    }
    return out;
}

}  // namespace

void AddMacroGroupsJson(const std::vector<MacroGroupRecord>& groups, json& doc) {
    if (groups.empty()) return;
    json list = json::array();
    for (const auto& g : groups) {
        json jg = json::object();
        jg["GrpName"] = NameToJson(g.GrpName);
        jg["GrpGuid"] = DuiToUtf8(g.GrpGuid);
        if (!g.MacroInfo.empty()) {
            json macros = json::array();
            for (const auto& m : g.MacroInfo) {
                json jm = json::object();
                jm["MacroName"] = NameToJson(m.MacroName);
                jm["MacroGuid"] = DuiToUtf8(m.MacroGuid);
                jm["macData"] = ExportMacData(m.macData);
                macros.push_back(std::move(jm));
            }
            jg["MacroInfo"] = std::move(macros);
        }
        list.push_back(std::move(jg));
    }
    doc["MacroGrpInfo"] = std::move(list);
}

// The list is built locally, so a throw in the third group also discards the two already read. A
// missing name leaves the text empty, and a missing "MacroInfo" gives a group without macros.
std::vector<MacroGroupRecord> ParseImportGroups(const json& grpInfo) {
    std::vector<MacroGroupRecord> out;
    if (!grpInfo.is_array()) throw kbjson::ReadError("\"MacroGrpInfo\" is not an array");
    for (const json& g : grpInfo) {
        MacroGroupRecord group;
        if (!g.is_object()) throw kbjson::ReadError("a macro group is not an object");
        if (const json* name = kbjson::Find(g, "GrpName")) group.GrpName = ReadJsonName(*name);
        group.GrpGuid = kbjson::GuidText(kbjson::At(g, "GrpGuid"));
        if (const json* macros = kbjson::Find(g, "MacroInfo")) {
            if (!macros->is_array()) throw kbjson::ReadError("\"MacroInfo\" is not an array");
            for (const json& m : *macros) {
                MacroRecord rec;
                rec.MacroGuid = kbjson::GuidText(kbjson::At(m, "MacroGuid"));
                if (const json* name = kbjson::Find(m, "MacroName"))
                    rec.MacroName = ReadJsonName(*name);
                ParseMacData(kbjson::At(m, "macData"), rec.macData);
                group.MacroInfo.push_back(std::move(rec));
            }
        }
        out.push_back(std::move(group));
    }
    return out;
}

void MergeImportGroups(CMacroStore& store, std::vector<MacroGroupRecord> groups,
                       const std::vector<KBKeyMap*>& maps) {
    for (auto& group : groups) {
        // A group the library already holds as it is stays once; the bindings that name its
        // GUID find it there.
        if (store.FindSameGroup(group) >= 0) continue;
        // Kept before the GUID is replaced below, since the key maps still name the group by it.
        // The macros keep their own GUIDs, so macGuid and FnMacGuid in the bindings need no
        // change.
        CDuiString oldGuid = group.GrpGuid;
        group.GrpName = store.ImportedGroupName(group.GrpName);
        group.GrpGuid = CMacroStore::NewGuidString();
        group.ForbidView = 0;
        for (KBKeyMap* map : maps) {
            if (oldGuid.IsEmpty()) break;  // an empty GUID marks keys without a binding
            for (auto& [name, rec] : *map) {
                if (rec.grpGuid == oldGuid) rec.grpGuid = group.GrpGuid;
                if (rec.FnGrpGuid == oldGuid) rec.FnGrpGuid = group.GrpGuid;
            }
        }
        for (auto& m : group.MacroInfo) {
            m.BindKeys = 0;
            m.ForbidView = 0;
        }
        // Each group joins the store before the next one is looked at, so FindSameGroup and the
        // naming also see what this same import has added.
        store.groups.push_back(std::move(group));
    }
}
