#pragma once
// Reading and writing the elements that every keyboard JSON form shares. Readers never use an
// access that is undefined on a missing member: every miss or wrong type throws, and the file
// readers catch it.
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "keyboard/KBTypes.h"
#include "platform/DuiString.h"

namespace kbjson {

using json = nlohmann::json;

// An error of our own reading rules (the JSON library's errors are thrown as they are).
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A number (fractions cut toward zero, out-of-range values held at the int limits) or a
// boolean; anything else throws the library's type error.
int ToInt(const json& v);
std::uint32_t ToUInt32(const json& v);

// The value itself when it is a number, the last element of an array, the value of the last
// member of an object; null, empty containers and texts are errors.
int LastElementInt(const json& v);

// obj[name] when obj is an object holding it; throws otherwise.
const json& At(const json& obj, const char* name);
// Pointer to obj[name], or nullptr when obj is no object or lacks it.
const json* Find(const json& obj, const char* name);
// obj[name], or a null value when obj is no object or lacks it.
const json& MemberOrNull(const json& obj, const char* name);

// Calls f(name, value) for each member of an object. Null and an empty array read nothing;
// any other non-object throws.
template <typename F>
void ForEachMember(const json& v, F&& f) {
    if (v.is_null() || (v.is_array() && v.empty())) return;
    if (!v.is_object()) throw ReadError("cannot use key() for non-object iterators");
    for (auto it = v.begin(); it != v.end(); ++it) f(it.key(), it.value());
}

// A GUID text member: must be a JSON string; UTF-8 to the UI string.
CDuiString GuidText(const json& v);
// Key control names and GUID texts as stored in the files.
CDuiString KeyNameFromJson(const std::string& name);
std::string KeyNameToJson(const CDuiString& name);

// Member name of colour entry j ("ctrl_KBLed_Col" followed by j).
std::string ColourMemberName(int j);
// Reads one lighting-mode object into m, which the caller has cleared: colour entries 0..6,
// then brightness, selected mode, direction and speed. Throws where a value is missing.
void ReadLedMode(const json& obj, KBLedMode& m);
json LedModeToJson(const KBLedMode& m);

// File access: the document's text with an indentation of four and no final line end.
std::string DumpDocument(const json& doc);
bool WriteDocument(const std::string& path, const json& doc);
// Reads and parses a file. nullopt with opened=false when it cannot be read; throws the
// library's parse error when it is not JSON.
std::optional<json> ReadDocument(const std::string& path, bool* opened = nullptr);

// The key sections of "KBconfig" ("KBKey", "FnKey", "KBKeyMacro", "FnKeyMacro"), in the order
// the readers take them.
enum KeySection : int { kKeyCodes, kFnKeyCodes, kKeyMacros, kFnKeyMacros, kKeySectionCount };
extern const char* const kKeySectionNames[kKeySectionCount];

// A keyboard file parsed with its key entries taken as they come: read as a document, the few
// hundred entries of each key section would take twice the file's size again.
struct KeyEntryDocument {
    json rest;  // the document, each key section that was an object left empty
    std::array<bool, kKeySectionCount> taken{};  // the sections that were objects
    // Per section, what the first entry take refused said; the section's later entries were
    // dropped unread.
    std::array<std::optional<std::string>, kKeySectionCount> failure;
};
// Parses in, handing every member of a key section that is an object to take(section, name,
// value) as soon as the parser has it (in the file's order). A section named again (or
// "KBconfig" named again) counts from its last occurrence, as in the parsed document: before
// the later occurrence is read, again(section) is told to forget what the earlier one gave.
// A syntax error anywhere throws the library's parse error, whatever take was given.
KeyEntryDocument ParseTakingKeyEntries(
    std::istream& in,
    const std::function<void(KeySection, const std::string&, const json&)>& take,
    const std::function<void(KeySection)>& again);
// The first key section, in the readers' order, where reading them one after another would
// have stopped: one with a refused entry, or one that was no object (null and an empty list
// hold no entries and are fine); its message in why. -1 when there is none. Macros are looked
// at only when withMacros.
int FirstBadKeySection(const json& cfg, const KeyEntryDocument& doc, bool withMacros,
                       std::string& why);

// Diagnostic line for a reading that stopped.
void ReportError(const std::exception& e);
void ReportError(const std::string& text);

}  // namespace kbjson
