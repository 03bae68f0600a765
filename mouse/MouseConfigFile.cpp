// The mouse configuration document: building, writing and reading "MouseConfig.json".
#include <stdexcept>
#include <string>

#include "mouse/MouseConfig.h"
#include "mouse/MouseJson.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

using nlohmann::json;

namespace {

// Shared by writing and reading: stage 0 is "ctrl_MouseAdv_Dpi0". Another spelling would make
// files saved before unreadable from this point on.
std::string StageKey(int k) {
    return "ctrl_MouseAdv_Dpi" + std::to_string(k);
}
// Colours are numbered 0 to 6 in the same way, for the writer and the reader alike.
std::string ColourKey(int c) {
    return "ctrl_MouseLed_Col" + std::to_string(c);
}

// A value that is not a string makes get throw, which ends the reading in ParseConfigJson. Plain
// ASCII text passes both conversions unchanged.
CDuiString GuidFromJson(const json& value) {
    return Utf8ToDui(Utf8ToAnsi(value.get<std::string>().c_str()));
}

// Returns null for a missing key or a value that is no object, so a section can be optional where
// at() would throw. The pointer leads into obj and is valid only as long as obj is neither changed
// nor destroyed.
const json* Member(const json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

}  // namespace

// Invalid UTF-8 is replaced rather than making dump throw. Line breaks inside strings are written
// by dump as escapes, so the loop adds CR to the layout's line ends alone.
std::string MouseJsonText(const json& doc) {
    std::string text = doc.dump(4, ' ', false, json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

namespace {

// Unsigned is tested first because is_number_integer is true for unsigned numbers as well.
// Fractions are cut toward zero, so 1.9 becomes 1.
std::int64_t MouseJsonWide(const json& value) {
    if (value.is_number_unsigned()) return static_cast<std::int64_t>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bounds also keep the cast defined, as converting a double that does not fit the
        // integer type is undefined behaviour.
        if (d > -4294967296.0 && d < 4294967296.0) return static_cast<std::int64_t>(d);
    }
    if (!value.is_number()) return value.get<std::int64_t>();  // the library's type error
    throw std::range_error("number outside the 32-bit range");
}

}  // namespace

// Keeps the low 32 bits, so 4294967295 is read as -1 and a value once written unsigned comes back
// as the same bits.
std::int32_t MouseJsonInt(const json& value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(MouseJsonWide(value)));
}
// The counterpart for colours: -1 is read as 4294967295.
std::uint32_t MouseJsonUInt(const json& value) {
    return static_cast<std::uint32_t>(MouseJsonWide(value));
}

// The button names come from the first key map, and each gets an array with one entry per map.
// Display texts and default codes are not written; ResolveKeyNames can produce them again from the
// codes.
void CMouseConfig::BuildConfigJson(json& out) const {
    json mousekey = json::object();
    json mousekeyMacro = json::object();
    if (!KeyMaps.empty()) {
        for (const auto& entry : KeyMaps[0]) {
            const std::string name = DuiToUtf8(entry.first);
            json codes = json::array();
            json macros = json::array();
            for (int i = 0; i < kMouseKeyMaps; ++i) {
                // A fresh record for each map: a button missing there is written with code 0 and
                // empty GUIDs, not with the values of the map before. The position in the array
                // therefore remains the map number.
                MouseKeyRecord rec;
                if (i < static_cast<int>(KeyMaps.size())) {
                    auto it = KeyMaps[i].find(entry.first);
                    if (it != KeyMaps[i].end()) rec = it->second;
                }
                codes.push_back(rec.Code);
                // A braced list whose items are all pairs beginning with a string becomes a JSON
                // object, here with the two GUIDs as members.
                macros.push_back(
                    {{"grpGuid", DuiToUtf8(rec.GrpGuid)}, {"macGuid", DuiToUtf8(rec.MacGuid)}});
            }
            mousekey[name] = std::move(codes);
            mousekeyMacro[name] = std::move(macros);
        }
    }

    json mouseadv = json::array();
    for (int p = 0; p < kMouseProfiles; ++p) {
        const MouseAdvProfile& prof = DpiProfiles[p];
        json elem = json::object();
        elem["cruseldpi"] = prof.cruseldpi;
        elem["firevalue"] = prof.firevalue;
        elem["rateusbvalue"] = prof.rateusbvalue;
        for (int k = 0; k < kMouseDpiStages; ++k) {
            const DpiStage& st = prof.stages[k];
            // This list begins with a number and so becomes an array, read back by position. An
            // enabled stage with gear 0 and colour 255 is written as [1, 1, 255].
            elem[StageKey(k)] = {st.enabled, st.gear == 0 ? 1 : st.gear, st.colour};
        }
        mouseadv.push_back(std::move(elem));
    }

    json mouseled = json::array();
    for (int p = 0; p < kMouseProfiles; ++p) {
        json modes = json::array();
        for (int m = 0; m < kMouseLedModes; ++m) {
            // All profiles share one flat array with 14 modes each: profile 1, mode 3 is entry 17.
            const MouseLedMode& mode = LedModes[p * kMouseLedModes + m];
            json elem = json::object();
            elem["curselmode"] = mode.curselmode;
            elem["brightnessvalue"] = mode.brightnessvalue;
            elem["frequencyvalue"] = mode.frequencyvalue;
            elem["directionsel"] = mode.directionsel;
            for (int c = 0; c < kMouseLedColours; ++c) {
                elem[ColourKey(c)] = {mode.colours[c].enabled, mode.colours[c].colour};
            }
            modes.push_back(std::move(elem));
        }
        mouseled.push_back(std::move(modes));
    }

    json config = json::object();
    config["mousekey"] = std::move(mousekey);
    config["mousekeyMacro"] = std::move(mousekeyMacro);
    config["mouseadv"] = std::move(mouseadv);
    config["mouseled"] = std::move(mouseled);
    config["mousemain"] = {{"ver", ver}, {"curporfile", curporfile}};
    out = json::object();
    out["mouseconfig"] = std::move(config);
}

// The default JSON object keeps its keys sorted, so an unchanged model yields the same text and
// can be recognised as unchanged.
bool CMouseConfig::SaveConfigFile(const CDuiString& path) const {
    json doc;
    BuildConfigJson(doc);
    // Every apply saves the configuration, changed or not: an unchanged one is not written.
    return WriteFileIfChanged(ResolvePathNoCase(DuiToUtf8(path)), MouseJsonText(doc));
}

bool CMouseConfig::LoadConfigFile(const CDuiString& deviceFolder) {
    auto bytes = ReadFileBytes(ResolvePathNoCase(DuiToUtf8(MouseConfigFile(deviceFolder))));
    if (!bytes) return false;
    // With exceptions switched off, bad text gives a discarded value. The function then returns
    // before ParseConfigJson has reset the key maps.
    json doc = json::parse(*bytes, nullptr, false);
    if (doc.is_discarded()) {
        TALQ_LOG(LogCat::Files, "mouse config: not a JSON document");
        return false;
    }
    return ParseConfigJson(doc);
}

// The key maps start again from the template, so earlier codes and macro bindings are gone even if
// reading fails later. DPI profiles and LED modes keep their values where the document supplies
// none. The four setting sections may be missing, but "mouseconfig" and "mousemain" must exist, as
// at() throws without them.
bool CMouseConfig::ParseConfigJson(const json& doc) {
    KeyTemplate = MakeKeyTemplate();
    KeyMaps.assign(kMouseKeyMaps, KeyTemplate);
    try {
        const json& config = doc.at("mouseconfig");

        if (const json* keys = Member(config, "mousekey")) {
            for (const auto& [name, codes] : keys->items()) {
                const CDuiString dname = Utf8ToDui(name);
                // Entries beyond the fourth map are ignored, and a shorter array leaves the
                // remaining maps at code 0. A null has size 0 and is passed over; for a known
                // button a lone number has size 1, and at() then throws and ends the reading.
                for (size_t i = 0; i < codes.size() && i < kMouseKeyMaps; ++i) {
                    auto it = KeyMaps[i].find(dname);
                    if (it != KeyMaps[i].end()) it->second.Code = MouseJsonInt(codes.at(i));
                }
            }
        }

        if (const json* macros = Member(config, "mousekeyMacro")) {
            for (const auto& [name, binds] : macros->items()) {
                const CDuiString dname = Utf8ToDui(name);
                for (size_t i = 0; i < binds.size() && i < kMouseKeyMaps; ++i) {
                    auto it = KeyMaps[i].find(dname);
                    if (it == KeyMaps[i].end()) continue;
                    it->second.GrpGuid = GuidFromJson(binds.at(i).at("grpGuid"));
                    it->second.MacGuid = GuidFromJson(binds.at(i).at("macGuid"));
                }
            }
        }

        if (const json* adv = Member(config, "mouseadv")) {
            for (size_t p = 0; p < adv->size() && p < kMouseProfiles; ++p) {
                const json& elem = adv->at(p);
                MouseAdvProfile& prof = DpiProfiles[p];
                prof.cruseldpi = MouseJsonInt(elem.at("cruseldpi"));
                // It is an index into the eight stages, so a value such as 8 or -1 falls back to
                // stage 0.
                if (prof.cruseldpi < 0 || prof.cruseldpi >= kMouseDpiStages) prof.cruseldpi = 0;
                prof.firevalue = MouseJsonInt(elem.at("firevalue"));
                prof.rateusbvalue = MouseJsonInt(elem.at("rateusbvalue"));
                // Stage by stage: a stage the file does not supply keeps what it had.
                for (int k = 0; k < kMouseDpiStages; ++k) {
                    const json& st = elem.at(StageKey(k));
                    // Filled apart and stored only when all three values were read, so a bad
                    // colour cannot leave a stage with a new gear and its old colour.
                    DpiStage stage;
                    stage.enabled = MouseJsonInt(st.at(0));
                    stage.gear = MouseJsonInt(st.at(1));
                    stage.colour = MouseJsonUInt(st.at(2));
                    prof.stages[k] = stage;
                }
            }
        }

        if (const json* led = Member(config, "mouseled")) {
            for (size_t p = 0; p < led->size() && p < kMouseProfiles; ++p) {
                const json& modes = led->at(p);
                for (int m = 0; m < kMouseLedModes; ++m) {
                    // Unlike the profiles, the modes must be complete: at() throws when an entry
                    // has fewer than 14. The modes read before that stay, and "mousemain" is not
                    // reached.
                    const json& elem = modes.at(m);
                    MouseLedMode& mode = LedModes[p * kMouseLedModes + m];
                    for (int c = 0; c < kMouseLedColours; ++c) {
                        const json& col = elem.at(ColourKey(c));
                        MouseLedColour entry;
                        entry.enabled = MouseJsonInt(col.at(0));
                        entry.colour = MouseJsonUInt(col.at(1));
                        mode.colours[c] = entry;
                    }
                    mode.brightnessvalue = MouseJsonInt(elem.at("brightnessvalue"));
                    mode.curselmode = MouseJsonInt(elem.at("curselmode"));
                    // Only entry 0 holds the profile's selection and must be a valid mode; in the
                    // other entries the number is kept as it was read.
                    if (m == 0 && (mode.curselmode < 0 || mode.curselmode >= kMouseLedModes)) {
                        mode.curselmode = 0;
                    }
                    mode.directionsel = MouseJsonInt(elem.at("directionsel"));
                    mode.frequencyvalue = MouseJsonInt(elem.at("frequencyvalue"));
                }
            }
        }

        const json& main = config.at("mousemain");
        ver = MouseJsonInt(main.at("ver"));
        curporfile = MouseJsonInt(main.at("curporfile"));
        // Just the profiles 0 to 2 exist, so a stored 3 becomes 0.
        if (curporfile < 0 || curporfile > 2) curporfile = 0;
    } catch (const std::exception& e) {
        TALQ_LOG(LogCat::Files, "mouse config: " << e.what());
        return false;
    }
    return true;
}

// Works on the file's document and not on a model, so settings changed but not yet saved are not
// written along with the stage. The stage should lie in 0 to 7, since ParseConfigJson reads other
// values as 0.
bool CMouseConfig::StoreDpiStage(const CDuiString& deviceFolder, int profile, int stage) {
    const std::string path = ResolvePathNoCase(DuiToUtf8(MouseConfigFile(deviceFolder)));
    auto bytes = ReadFileBytes(path);
    if (!bytes) return false;
    json doc = json::parse(*bytes, nullptr, false);
    // A discarded document is no object, so a parse failure ends here too. If "mouseadv" is
    // missing, the index operator adds a null to the copy in memory, which the array test below
    // turns down.
    json* adv = doc.is_object() && doc.contains("mouseconfig") && doc["mouseconfig"].is_object()
                    ? &doc["mouseconfig"]["mouseadv"]
                    : nullptr;
    // The profile is checked before indexing because the operator would extend the array with
    // nulls up to an index past its end.
    if (!adv || !adv->is_array() || profile < 0 || profile >= static_cast<int>(adv->size()) ||
        !(*adv)[profile].is_object())
        return false;
    // A missing "cruseldpi" is created as null, fails the integer test and receives the stage. An
    // equal number returns true without writing the file.
    json& current = (*adv)[profile]["cruseldpi"];
    if (current.is_number_integer() && current.get<int>() == stage) return true;
    current = stage;
    return WriteFileAtomic(path, MouseJsonText(doc));
}
