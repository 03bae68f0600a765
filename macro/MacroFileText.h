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

class MacroParsedGroups;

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
    // The groups ("MacroGrpInfo") of the document the last Parse gave, in the form the parser
    // left them; null when that text went to the JSON library's parser or the document holds
    // no such array. While any of them is held the reader parses its next text into fresh
    // memory, so they never change.
    std::shared_ptr<const MacroParsedGroups> ParsedGroups() const;
    // Lets go of the text last read, its parsed groups and the parser's buffers (groups handed
    // out keep theirs until they are let go); the next read makes them again.
    void Release();
    // Texts shorter than bytes are parsed by the JSON library alone, and give no parsed groups:
    // the fast parser's index and tape cost several times the text while it lives, more than
    // its speed is worth on a small file. 0 (the default): every text may take the fast parser.
    void SetFastParseFrom(std::size_t bytes);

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

// The groups of a parsed library document, kept as the parser left them: nothing changes them
// once made, so any thread may make a group's JSON value from them, equal to the value the
// reader gave for it (same members, same numbers, same order). Holding them keeps the parser's
// memory, not a second JSON value of the library.
class MacroParsedGroups {
public:
    struct Impl;
    explicit MacroParsedGroups(std::unique_ptr<Impl> impl);
    ~MacroParsedGroups();
    std::size_t size() const;
    // The JSON value of group g, made anew at each call.
    nlohmann::json Value(std::size_t g) const;
    // Whether group g holds its macros in a "MacroInfo" array, how many, and the JSON value of
    // its macro m, made anew at each call.
    bool HasMacros(std::size_t g) const;
    std::size_t MacroCount(std::size_t g) const;
    nlohmann::json MacroValue(std::size_t g, std::size_t m) const;

private:
    std::unique_ptr<Impl> impl_;
};

// The library document as a save writes it, taken on the UI thread and written on another:
// nothing in it changes once it is made. top holds the document's members, its
// "MacroGrpInfo" an empty array standing for groups; each group's entry is shared with the
// snapshots before and after it until an edit changes that group.
struct MacroDocSnapshot {
    // One macro of a group taken apart: its value, or its parsed form (macro index of group
    // group of parsed).
    struct Macro {
        std::shared_ptr<const nlohmann::json> value;
        std::shared_ptr<const MacroParsedGroups> parsed;
        std::size_t group = 0;
        std::size_t index = 0;
    };
    // A group taken apart, so that an edit of one of its macros copies that macro only,
    // whatever the group's size: members holds the group's members, its "MacroInfo" an empty
    // array standing for macros.
    struct Parts {
        nlohmann::json members;
        bool membersStale = false;  // to be taken again from the document (while a draft)
        std::vector<Macro> macros;
    };
    // A group: its value, copied on the UI thread after an edit changed it; for a group
    // unchanged since the library was read, its parsed form, its value made where the text is;
    // or its parts.
    struct Group {
        std::shared_ptr<const nlohmann::json> value;
        std::shared_ptr<const MacroParsedGroups> parsed;
        std::size_t index = 0;
        std::shared_ptr<const Parts> parts;
    };
    using Groups = std::vector<Group>;
    nlohmann::json top;
    Groups groups;
    bool hasGroups = false;
    // Copies of groups that edits replaced since the snapshot before: not written, only let
    // go with the snapshot, where the text is made, rather than on the UI thread.
    Groups retired;
};

// The text of a snapshot, byte for byte that of WriteJsonText on the document it was taken
// from. A group still in its parsed form has its value made here, one group at a time, and
// dropped once written.
void WriteJsonText(const MacroDocSnapshot& snapshot, std::string& out);

// Takes snapshots of a library document, copying only what changed since the document was
// read or since the last snapshot: an edit of one macro costs a copy of that macro, an edit
// of a group's own members a copy of those, whatever the library's or the group's size, the
// first edit after a load included. The owner of the document says where its groups came
// from (Loaded), which entries it changed (Changed, Inserted, Erased, and the finer ones
// below) or that it cannot tell (Forget); a change it does not report is missed by later
// snapshots.
class MacroDocFreezer {
public:
    MacroDocSnapshot Freeze(const nlohmann::json& doc);
    // The document's groups are, one for one, those of parsed (the reader's ParsedGroups just
    // after the document was parsed): until changed, the snapshots take them from there
    // instead of copying them. Null is Forget.
    void Loaded(std::shared_ptr<const MacroParsedGroups> parsed);
    void Changed(int g);
    void Inserted(int g);
    void Erased(int g);
    // Changes inside group g that leave its other macros alone: its members but "MacroInfo"
    // (ChangedMembers), or its macro m (ChangedMacro, InsertedMacro, ErasedMacro).
    void ChangedMembers(int g);
    void ChangedMacro(int g, int m);
    void InsertedMacro(int g, int m);
    void ErasedMacro(int g, int m);
    void Forget();

private:
    // The parts of group g that the next Freeze completes from the document, made from what
    // is frozen of it now; null when it cannot be taken apart (the group is then copied).
    MacroDocSnapshot::Parts* Draft(int g);

    // In step with the document's groups while inStep_; an entry with no value, parsed form
    // or parts is copied whole at the next Freeze.
    MacroDocSnapshot::Groups frozen_;
    MacroDocSnapshot::Groups retired_;  // handed to the next snapshot
    // In step with frozen_: parts of a group being changed, never handed out as they are.
    std::vector<std::shared_ptr<MacroDocSnapshot::Parts>> drafts_;
    bool inStep_ = false;
};
