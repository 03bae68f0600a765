#pragma once
// The library file's text, read and written without the JSON library's slow paths.
//
// Reading: simdjson checks and splits the text, and the JSON library's value is built from
// its result. Whatever simdjson does not take (malformed text, a byte order mark, numbers
// beyond 64 bits, lone surrogates, deep nesting) goes to the JSON library's own parser
// instead, so the result and the errors (parse_error with its line and column) are those of
// nlohmann::json::parse.
//
// Writing: JsonText gives, byte for byte, what value.dump(4, ' ', false,
// error_handler_t::replace) gives: four-blank indentation, object members in the order the
// value holds them, no line end after the last brace. Texts that need escaping and
// fractional numbers are formatted by the JSON library itself.
//
// Both keep their buffers between calls: a large library is read and written without
// asking the system for fresh memory each time.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

class MacroFileReader {
public:
    MacroFileReader();
    ~MacroFileReader();
    MacroFileReader(const MacroFileReader&) = delete;
    MacroFileReader& operator=(const MacroFileReader&) = delete;

    // Reads the whole file; false when it cannot be opened or read.
    bool ReadFile(const std::string& path);
    // The text last read.
    std::string_view Text() const;
    // Parses the text last read into out. Throws what nlohmann::json::parse throws.
    void Parse(nlohmann::json& out);
    // Parses text (tests and callers holding the text already).
    void Parse(std::string_view text, nlohmann::json& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Sets v to null, releasing a large value faster than its destructor does.
void DisposeJson(nlohmann::json& v);

// Replaces out by the four-blank text of v.
void WriteJsonText(const nlohmann::json& v, std::string& out);
inline std::string JsonText(const nlohmann::json& v) {
    std::string out;
    WriteJsonText(v, out);
    return out;
}

// The library document as a save writes it, taken on the UI thread and written on another:
// nothing in it changes once it is made. top holds the document's members, its
// "MacroGrpInfo" an empty array standing for groups; each group's entry is shared with the
// snapshots before and after it until an edit changes that group.
struct MacroDocSnapshot {
    using Groups = std::vector<std::shared_ptr<const nlohmann::json>>;
    nlohmann::json top;
    Groups groups;
    bool hasGroups = false;
};

// The text of a snapshot, byte for byte that of WriteJsonText on the document it was taken
// from.
void WriteJsonText(const MacroDocSnapshot& snapshot, std::string& out);

// Takes snapshots of a library document, copying only the group entries changed since the
// last one: an edit of one group costs a copy of that group, whatever the library's size.
// The owner of the document says which entries it changed (Changed, Inserted, Erased) or that
// it cannot tell (Forget); a change it does not report is missed by later snapshots.
class MacroDocFreezer {
public:
    MacroDocSnapshot Freeze(const nlohmann::json& doc);
    void Changed(int g);
    void Inserted(int g);
    void Erased(int g);
    void Forget();

private:
    MacroDocSnapshot::Groups frozen_;  // in step with the document's groups while inStep_
    bool inStep_ = false;
};
