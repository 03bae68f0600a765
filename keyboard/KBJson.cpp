#include "keyboard/KBJson.h"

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

std::uint32_t ToUInt32(const json& v) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ToInt64(v)));
}

int LastElementInt(const json& v) {
    if (v.is_number() || v.is_boolean()) return ToInt(v);
    if ((v.is_array() || v.is_object()) && !v.empty()) {
        auto last = v.end();
        --last;
        return ToInt(*last);
    }
    throw ReadError("cannot get value");
}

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

void ReadLedMode(const json& obj, KBLedMode& m) {
    for (int j = 0; j < kKBLedColourCount; ++j) {
        const json& entry = At(obj, ColourMemberName(j).c_str());
        if (!entry.is_array()) throw ReadError("colour entry is not an array");
        KBLedColour c;
        c.enabled = ToInt(entry.at(0));
        c.colour = ToUInt32(entry.at(1));
        m.colours[j] = c;
    }
    m.brightnessvalue = LastElementInt(At(obj, "brightnessvalue"));
    m.curselmode = LastElementInt(At(obj, "curselmode"));
    m.directionsel = LastElementInt(At(obj, "directionsel"));
    m.frequencyvalue = LastElementInt(At(obj, "frequencyvalue"));
}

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

std::string DumpDocument(const json& doc) {
    return doc.dump(4, ' ', false, json::error_handler_t::replace);
}

bool WriteDocument(const std::string& path, const json& doc) {
    if (path.empty()) return false;
    return WriteFileAtomic(path, DumpDocument(doc));
}

std::optional<json> ReadDocument(const std::string& path, bool* opened) {
    auto bytes = path.empty() ? std::nullopt : ReadFileBytes(path);
    if (opened) *opened = bytes.has_value();
    if (!bytes) return std::nullopt;
    return json::parse(*bytes);
}

void ReportError(const std::exception& e) {
    ReportError(std::string(e.what()));
}

void ReportError(const std::string& text) {
    TALQ_LOG(LogCat::Files, "keyboard file: " << text);
}

}  // namespace kbjson
