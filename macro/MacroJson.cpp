// The library file's JSON form of groups, macros and event blocks.
#include <cmath>
#include <cstring>
#include <limits>

#include "macro/MacroStore.h"
#include "platform/TextCodec.h"

using nlohmann::json;

namespace {

// Parallel to arrays8 in ParseMacData: index k picks both the key and the byte array it fills, so
// the two lists must keep the same order and length.
constexpr const char* kArrayKeys8[] = {"macSta", "macVal"};

// A JSON array of at least n elements, else a format error naming the key.
const json& ArrayOfAtLeast(const json& parent, const char* key, std::size_t n) {
    // A missing key throws here, from the JSON library's at. The check below covers a wrong type
    // or too few entries; surplus entries pass and are ignored by the loops in ParseMacData.
    const json& v = parent.at(key);
    if (!v.is_array() || v.size() < n) {
        throw MacroFormatError(std::string("\"") + key + "\" must be an array of " +
                               std::to_string(n) + " entries");
    }
    return v;
}

// Throws when v is not a string. WriteText takes the same conversion steps in reverse, so the two
// have to change together.
CDuiString ReadText(const json& v) {
    return Utf8ToDui(Utf8ToAnsi(v.get<std::string>().c_str()));
}

std::string WriteText(const CDuiString& s) {
    return AnsiToUtf8(DuiToUtf8(s).c_str());
}

// A missing key reads as 0. The number is cast to a byte, so 256 would also come out as 0.
std::uint8_t ReadFlag(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return 0;
    return static_cast<std::uint8_t>(ReadJsonNumber(*it));
}

// Null stands for a missing key, which callers treat as an empty list. A key that is present with
// another type, null included, is an error. The pointer leads into obj and is good only while obj
// lives unchanged.
const json* ArrayMember(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return nullptr;
    if (!it->is_array()) throw MacroFormatError(std::string("\"") + key + "\" is not an array");
    return &*it;
}

// Needed before optional members are looked up: find on a value that is not an object just returns
// end(), so wrong input would read as one with its members left out.
void RequireObject(const json& v, const char* what) {
    if (!v.is_object()) throw MacroFormatError(std::string(what) + " is not an object");
}

}  // namespace

// Takes a name as an array of numbers, each cast to a 16-bit unit, so [65, 66] reads as "AB". An
// empty array is a valid, empty name.
CDuiString ReadJsonName(const json& units) {
    if (!units.is_array()) throw MacroFormatError("a name is not an array of code units");
    std::vector<std::uint16_t> u;
    u.reserve(units.size());
    for (const auto& e : units) u.push_back(static_cast<std::uint16_t>(ReadJsonNumber(e)));
    return CDuiString(Utf16UnitsToWide(u));
}

json NameToJson(const CDuiString& name) {
    // Starting from an explicit array matters for an empty name: a default json value would stay
    // null, which ReadJsonName rejects.
    json a = json::array();
    for (std::uint16_t u : WideToUtf16Units(name.str())) a.push_back(u);
    return a;
}

// Fills a local block first and copies it out at the end, so a throw on a bad entry leaves the
// caller's block as it was. Members not read here are zero in the result.
void ParseMacData(const json& macData, MacroDataBlock& block) {
    MacroDataBlock b{};
    b.rptType = static_cast<std::uint8_t>(ReadJsonNumber(macData.at("rptType")));
    b.macRpt = static_cast<std::uint16_t>(ReadJsonNumber(macData.at("macRpt")));
    std::int64_t num = ReadJsonNumber(macData.at("num"));
    // The count is checked whole: its low 16 bits could hide a value far above the arrays.
    if (num < 0 || num > kMacroMaxEvents) {
        throw MacroFormatError("\"num\" " + std::to_string(num) + " is outside 0 to 500");
    }
    // The cast cannot lose anything after the range check; without it, 65539 would be stored as 3.
    b.num = static_cast<std::uint16_t>(num);
    std::uint8_t* arrays8[] = {b.macSta, b.macVal};
    for (int k = 0; k < 2; ++k) {
        const json& a = ArrayOfAtLeast(macData, kArrayKeys8[k], kMacroMaxEvents);
        for (int i = 0; i < kMacroMaxEvents; ++i) {
            arrays8[k][i] = static_cast<std::uint8_t>(ReadJsonNumber(a[i]));
        }
    }
    const json& ext = ArrayOfAtLeast(macData, "extVal", kMacroMaxEvents);
    for (int i = 0; i < kMacroMaxEvents; ++i) {
        const json& pair = ext[i];
        if (!pair.is_array() || pair.size() < 2) {
            throw MacroFormatError("\"extVal\" entry " + std::to_string(i) + " is not a pair");
        }
        b.extVal[i][0] = static_cast<std::uint16_t>(ReadJsonNumber(pair[0]));
        b.extVal[i][1] = static_cast<std::uint16_t>(ReadJsonNumber(pair[1]));
    }
    const json& dly = ArrayOfAtLeast(macData, "macDly", kMacroMaxEvents);
    for (int i = 0; i < kMacroMaxEvents; ++i) {
        // Goes through the unsigned type so that both spellings of a 32-bit value give the same
        // bits: -1 and 4294967295 both end as -1.
        b.macDly[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadJsonNumber(dly[i])));
    }
    // Copies the raw bytes of the block, so MacroDataBlock has to stay trivially copyable: no
    // strings, vectors or other owning members.
    std::memcpy(&block, &b, sizeof b);
}

// The order of the assignments does not decide the order in the file: nlohmann::json keeps object
// members sorted by key, so "YStep" comes before "num".
json MacDataToJson(const MacroDataBlock& b) {
    json o = json::object();
    o["rptType"] = b.rptType;
    o["macRpt"] = b.macRpt;
    o["num"] = b.num;
    o["numXY"] = b.numXY;
    o["numWhl"] = b.numWhl;
    o["numCpi"] = b.numCpi;
    o["numMedia"] = b.numMedia;
    o["numLed"] = b.numLed;
    o["YStepEn"] = b.YStepEn;
    o["YStep"] = b.YStep;
    json sta = json::array(), val = json::array(), ext = json::array(), dly = json::array();
    // Writes every slot, not just the first num, because ParseMacData refuses arrays shorter than
    // kMacroMaxEvents.
    for (int i = 0; i < kMacroMaxEvents; ++i) {
        sta.push_back(b.macSta[i]);
        val.push_back(b.macVal[i]);
        ext.push_back(json::array({b.extVal[i][0], b.extVal[i][1]}));
        dly.push_back(b.macDly[i]);
    }
    o["macSta"] = std::move(sta);
    o["macVal"] = std::move(val);
    o["extVal"] = std::move(ext);
    o["macDly"] = std::move(dly);
    return o;
}

// MacroGuid and macData are required and throw when absent; the other members are optional and
// keep the record's defaults.
static MacroRecord ParseMacroRecord(const json& m) {
    RequireObject(m, "a macro");
    MacroRecord r;
    r.MacroGuid = ReadText(m.at("MacroGuid"));
    r.ForbidView = ReadFlag(m, "ForbidView");
    if (auto it = m.find("MacroName"); it != m.end()) r.MacroName = ReadJsonName(*it);
    if (auto it = m.find("BindKeys"); it != m.end()) {
        r.BindKeys = static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadJsonNumber(*it)));
    }
    if (const json* devices = ArrayMember(m, "BindKeysInfo")) {
        for (const auto& dev : *devices) {
            // Both members of a device are optional, so without this check a stray number in the
            // list would pass as a device with an empty name and no keys.
            RequireObject(dev, "a bound device");
            CDuiString name;
            if (auto it = dev.find("BindDeviceName"); it != dev.end()) name = ReadJsonName(*it);
            std::vector<MacroKeyBinding> keys;
            if (const json* data = ArrayMember(dev, "BindKeysData")) {
                for (const auto& k : *data) {
                    RequireObject(k, "a bound key");
                    MacroKeyBinding b;
                    b.KeyName = ReadText(k.at("KeyName"));
                    b.Config = ReadText(k.at("Config"));
                    keys.push_back(std::move(b));
                }
            }
            r.BindKeysInfo.emplace(name, std::move(keys));  // a repeated device keeps its first
        }
    }
    ParseMacData(m.at("macData"), r.macData);
    return r;
}

// Only GrpGuid is required. One bad macro throws out of the whole group, since nothing here
// catches the error.
MacroGroupRecord ParseMacroGroup(const json& group) {
    RequireObject(group, "a group");
    MacroGroupRecord g;
    if (auto it = group.find("GrpName"); it != group.end()) g.GrpName = ReadJsonName(*it);
    g.GrpGuid = ReadText(group.at("GrpGuid"));
    g.ForbidView = ReadFlag(group, "ForbidView");
    if (const json* macros = ArrayMember(group, "MacroInfo")) {
        for (const auto& m : *macros) g.MacroInfo.push_back(ParseMacroRecord(m));
    }
    return g;
}

// Appends to out without clearing it. A null document or one without "MacroGrpInfo" adds nothing;
// if the third group throws, the first two are already in out.
void ParseMacroLibrary(const json& doc, std::vector<MacroGroupRecord>& out) {
    if (doc.is_null()) return;
    RequireObject(doc, "the library");
    if (const json* groups = ArrayMember(doc, "MacroGrpInfo")) {
        for (const auto& g : *groups) out.push_back(ParseMacroGroup(g));
    }
}

json MacroRecordToJson(const MacroRecord& r) {
    json m = json::object();
    m["MacroGuid"] = WriteText(r.MacroGuid);
    m["MacroName"] = NameToJson(r.MacroName);
    m["ForbidView"] = r.ForbidView != 0;
    m["BindKeys"] = r.BindKeys;
    // The key is left out when there are no devices; ParseMacroRecord reads a missing key as the
    // same empty list.
    if (!r.BindKeysInfo.empty()) {
        json devices = json::array();
        for (const auto& [device, keys] : r.BindKeysInfo) {
            json data = json::array();
            for (const auto& k : keys) {
                // A braced list whose items are all pairs starting with a string becomes a JSON
                // object, so each binding is stored as an object with two members, not as nested
                // arrays.
                data.push_back(
                    {{"Config", WriteText(k.Config)}, {"KeyName", WriteText(k.KeyName)}});
            }
            devices.push_back({{"BindDeviceName", NameToJson(device)}, {"BindKeysData", data}});
        }
        m["BindKeysInfo"] = std::move(devices);
    }
    m["macData"] = MacDataToJson(r.macData);
    return m;
}

json MacroGroupToJson(const MacroGroupRecord& g) {
    json o = json::object();
    o["GrpName"] = NameToJson(g.GrpName);
    o["GrpGuid"] = WriteText(g.GrpGuid);
    // Stored as true or false, so a flag value such as 2 is reduced to true.
    o["ForbidView"] = g.ForbidView != 0;
    // A group read with an empty "MacroInfo" array is therefore written back without that key.
    if (!g.MacroInfo.empty()) {
        json macros = json::array();
        for (const auto& m : g.MacroInfo) macros.push_back(MacroRecordToJson(m));
        o["MacroInfo"] = std::move(macros);
    }
    return o;
}
