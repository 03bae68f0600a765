/*
 * Converts between keyboard JSON and the model's values, and reads and writes the documents
 * themselves. The small accessors throw on a wrong type or an absent member, or return null where
 * absence is allowed, and the lighting reader is built on them. For large files, a parser callback
 * hands key entries to the caller one at a time and keeps only the rest of the document. Refusals
 * by the caller are stored per section during that parse, and FirstBadKeySection afterwards picks
 * the one that sequential reading would have met first.
 */
#include "keyboard/KBJson.h"

#include <istream>

#include <cmath>
#include <limits>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/JsonNumber.h"
#include "platform/TextCodec.h"

namespace kbjson {

namespace {

// Numbers read as the macro library reads them: fractions cut, huge values held at the limits.
std::int64_t ToInt64(const json& v) { return ReadJsonNumber(v); }

}  // namespace

// Fractional and whole numbers differ outside the int range. The float 3000000000.0 is held at
// 2147483647, while the integer 3000000000 keeps its low 32 bits and becomes -1294967296.
int ToInt(const json& v) {
    std::int64_t x = ToInt64(v);
    if (v.is_number_float()) {
        if (x > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
        if (x < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
        return static_cast<int>(x);
    }
    // Integers keep their low 32 bits, as a 32-bit field holds them.
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(x)));
}

// Keeps the low 32 bits for floats as well, so -1 becomes 4294967295.
std::uint32_t ToUInt32(const json& v) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ToInt64(v)));
}

// The JSON library keeps object members sorted by name, so "last" means last by name, not by place
// in the file: {"b":1,"a":2} gives 1. A last element that is itself a container makes ToInt throw.
int LastElementInt(const json& v) {
    if (v.is_number() || v.is_boolean()) return ToInt(v);
    // Stepping back from end() is undefined on an empty container, hence the check for emptiness.
    if ((v.is_array() || v.is_object()) && !v.empty()) {
        auto last = v.end();
        --last;
        return ToInt(*last);
    }
    throw ReadError("cannot get value");
}

// The returned reference points into obj and lives no longer than it does.
const json& At(const json& obj, const char* name) {
    if (!obj.is_object())
        throw ReadError(std::string("cannot read member ") + name + " of a " + obj.type_name());
    auto it = obj.find(name);
    if (it == obj.end()) throw ReadError(std::string("member missing: ") + name);
    return *it;
}

const json* Find(const json& obj, const char* name) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(name);
    return it == obj.end() ? nullptr : &*it;
}

const json& MemberOrNull(const json& obj, const char* name) {
    // Static, so that the reference returned for an absent member stays valid after the call.
    static const json kNull;
    const json* v = Find(obj, name);
    return v ? *v : kNull;
}

CDuiString GuidText(const json& v) {
    return Utf8ToDui(Utf8ToAnsi(v.get<std::string>().c_str()));
}

CDuiString KeyNameFromJson(const std::string& name) {
    return Utf8ToDui(name);
}

std::string KeyNameToJson(const CDuiString& name) {
    return DuiToUtf8(name);
}

std::string ColourMemberName(int j) {
    return "ctrl_KBLed_Col" + std::to_string(j);
}

// Members are filled as they are read, so a throw can leave m half changed; callers that must keep
// their old values pass a scratch object.
void ReadLedMode(const json& obj, KBLedMode& m) {
    for (int j = 0; j < kKBLedColourCount; ++j) {
        const json& entry = At(obj, ColourMemberName(j).c_str());
        if (!entry.is_array()) throw ReadError("colour entry is not an array");
        KBLedColour c;
        c.enabled = ToInt(entry.at(0));
        // The library's at() throws on an array with fewer than two elements, and elements after
        // the second are ignored.
        c.colour = ToUInt32(entry.at(1));
        m.colours[j] = c;
    }
    m.brightnessvalue = LastElementInt(At(obj, "brightnessvalue"));
    m.curselmode = LastElementInt(At(obj, "curselmode"));
    m.directionsel = LastElementInt(At(obj, "directionsel"));
    m.frequencyvalue = LastElementInt(At(obj, "frequencyvalue"));
}

// Writes the four settings as plain numbers, a form that LastElementInt accepts, so ReadLedMode
// can read the result back.
json LedModeToJson(const KBLedMode& m) {
    json o = json::object();
    o["curselmode"] = m.curselmode;
    o["brightnessvalue"] = m.brightnessvalue;
    o["frequencyvalue"] = m.frequencyvalue;
    o["directionsel"] = m.directionsel;
    for (int j = 0; j < kKBLedColourCount; ++j)
        o[ColourMemberName(j)] = json::array({m.colours[j].enabled, m.colours[j].colour});
    return o;
}

// With the replace handler, text that is not valid UTF-8 is written with replacement characters;
// the library's default would throw and the save would be lost.
std::string DumpDocument(const json& doc) {
    return doc.dump(4, ' ', false, json::error_handler_t::replace);
}

bool WriteDocument(const std::string& path, const json& doc) {
    if (path.empty()) return false;
    // A save that changes nothing leaves the file alone: an apply saves the slot's profile
    // whether or not anything in it changed.
    return WriteFileIfChanged(path, DumpDocument(doc));
}

std::optional<json> ReadDocument(const std::string& path, bool* opened) {
    auto bytes = path.empty() ? std::nullopt : ReadFileBytes(path);
    // Set before parsing, so the caller can tell a file that was read but is not JSON from one
    // that could not be read, even when parse throws.
    if (opened) *opened = bytes.has_value();
    if (!bytes) return std::nullopt;
    return json::parse(*bytes);
}

const char* const kKeySectionNames[kKeySectionCount] = {"KBKey", "FnKey", "KBKeyMacro",
                                                        "FnKeyMacro"};

// The parser reports a member's name at the depth of its value: "KBconfig" is at depth 1, a
// section at 2 and a key entry at 3. Entries at depth 3 go to take and are then dropped;
// everything outside the key sections stays in rest.
KeyEntryDocument ParseTakingKeyEntries(
    std::istream& in,
    const std::function<void(KeySection, const std::string&, const json&)>& take,
    const std::function<void(KeySection)>& again) {
    KeyEntryDocument out;
    // The sections met so far in the current "KBconfig"; one met again starts over.
    std::array<bool, kKeySectionCount> seen{};
    bool configSeen = false;
    // Does nothing for a section not met before, so again is called only on a real repeat.
    auto forget = [&](int s) {
        if (!seen[s]) return;
        seen[s] = false;
        out.taken[s] = false;
        out.failure[s].reset();
        if (again) again(static_cast<KeySection>(s));
    };
    // Member names at depths 1 to 3 ("KBconfig", the section, the key) and whether the value
    // opened at each depth is an object.
    std::string names[4];
    bool objectAt[4] = {};
    auto sectionOf = [&]() -> int {
        // A section that is an array or a plain value gives -1 or is left in place, so
        // FirstBadKeySection can judge it later.
        if (names[1] != "KBconfig" || !objectAt[2]) return -1;
        for (int s = 0; s < kKeySectionCount; ++s)
            if (names[2] == kKeySectionNames[s]) return s;
        return -1;
    };
    const json::parser_callback_t onEvent = [&](int depth, json::parse_event_t event,
                                                json& parsed) {
        using E = json::parse_event_t;
        if (event == E::key || event == E::object_start || event == E::array_start) {
            // Deeper parts are always kept, because a key entry has to be complete when its end is
            // reported at depth 3.
            if (depth > 3) return true;
            if (event == E::key) {
                if (depth >= 1) names[depth] = parsed.get<std::string>();
                if (depth == 1 && names[1] == "KBconfig") {
                    if (configSeen)
                        for (int s = 0; s < kKeySectionCount; ++s) forget(s);
                    configSeen = true;
                } else if (depth == 2 && names[1] == "KBconfig") {
                    for (int s = 0; s < kKeySectionCount; ++s)
                        if (names[2] == kKeySectionNames[s]) {
                            forget(s);
                            seen[s] = true;
                        }
                }
            } else {
                objectAt[depth] = event == E::object_start;
            }
            // Names below the current depth belong to an earlier branch; left in place, they could
            // make a later value look like part of a key section.
            for (int d = depth + 1; d <= 3; ++d) names[d].clear();
            return true;
        }
        const int section = depth == 2 || depth == 3 ? sectionOf() : -1;
        if (section < 0) return true;
        if (depth == 2) {
            // The section's end: its entries are taken, their places go.
            if (event == E::object_end) {
                out.taken[section] = true;
                parsed = json::object();
            }
            return true;
        }
        // A whole entry of the section.
        if (!out.failure[section]) {
            try {
                take(static_cast<KeySection>(section), names[3], parsed);
            } catch (const std::exception& e) {
                out.failure[section] = e.what();
            }
        }
        // Returning false makes the parser discard the entry, which is what keeps memory use low.
        return false;
    };
    out.rest = json::parse(in, onEvent);
    return out;
}

int FirstBadKeySection(const json& cfg, const KeyEntryDocument& doc, bool withMacros,
                       std::string& why) {
    for (int s = 0; s < kKeySectionCount; ++s) {
        if (!withMacros && (s == kKeyMacros || s == kFnKeyMacros)) continue;
        // If both "FnKey" and "KBKeyMacro" hold refused entries, the loop returns 1 for "FnKey",
        // the earlier section.
        if (doc.failure[s]) {
            why = *doc.failure[s];
            return s;
        }
        if (doc.taken[s]) continue;
        try {
            // The empty callback is intended: the call is made just for ForEachMember's type
            // check, which throws on a section of the wrong kind.
            ForEachMember(MemberOrNull(cfg, kKeySectionNames[s]),
                          [](const std::string&, const json&) {});
        } catch (const std::exception& e) {
            why = e.what();
            return s;
        }
    }
    return -1;
}

void ReportError(const std::exception& e) {
    ReportError(std::string(e.what()));
}

void ReportError(const std::string& text) {
    TALQ_LOG(LogCat::Files, "keyboard file: " << text);
}

}  // namespace kbjson
