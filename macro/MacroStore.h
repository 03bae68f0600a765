#pragma once
// The macro library: groups and macros in memory, the parsed library file kept in step with
// them, the edit buffer of the macro on show, recording state, and the file operations
// (load, save, import, export, reset).
//
// One instance serves the whole program: the macro page owns it and every other page reaches
// it through a pointer. It cannot be copied, so a second library cannot appear by accident.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "macro/MacroData.h"
#include "macro/MacroSaver.h"
#include "platform/DuiString.h"
#include "platform/JsonNumber.h"

// Refusals that the page explains to the user in its own words; every other failure is Other.
enum class MacroError {
    None,
    Other,
    GroupEmpty,    // a macro was to be deleted from a group that holds none
    TooManySteps,  // the macro already holds the most steps it can
};

// Outcome of a library operation. error is a short English text for logs.
struct MacroResult {
    bool ok = true;
    std::string error;
    MacroError code = MacroError::None;
    explicit operator bool() const { return ok; }
    static MacroResult Ok() { return {}; }
    static MacroResult Fail(std::string text, MacroError code = MacroError::Other) {
        return {false, std::move(text), code};
    }
};

// The repeat rule of a macro: while the key is held, until the next click, or a number of
// times.
enum class MacroLoopMode { UntilRelease, UntilClick, Times };

// A library file or import that does not have the library's form (counts out of range,
// arrays too short, wrong kinds of values where the JSON library itself does not object).
class MacroFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Key messages of a recording (the toolkit's numbers).
constexpr unsigned kMsgKeyDown = 0x0100;
constexpr unsigned kMsgKeyUp = 0x0101;
constexpr unsigned kMsgSysKeyDown = 0x0104;
constexpr unsigned kMsgSysKeyUp = 0x0105;

// Fills block from a "macData" object. Throws the JSON library's errors for missing keys and
// values that are not numbers, MacroFormatError for counts above 500 and short arrays.
void ParseMacData(const nlohmann::json& macData, MacroDataBlock& block);
// The fourteen-key "macData" object of a block.
nlohmann::json MacDataToJson(const MacroDataBlock& block);
// A name stored as UTF-16 code units.
CDuiString ReadJsonName(const nlohmann::json& units);
nlohmann::json NameToJson(const CDuiString& name);

// Reads one group object of the library form (throws as ParseMacData).
MacroGroupRecord ParseMacroGroup(const nlohmann::json& group);
// Reads a whole library document; groups that were read before an error are in out.
// Throws at the first error.
void ParseMacroLibrary(const nlohmann::json& doc, std::vector<MacroGroupRecord>& out);
// The file form of one group / one macro.
nlohmann::json MacroGroupToJson(const MacroGroupRecord& group);
nlohmann::json MacroRecordToJson(const MacroRecord& macro);

// X and Y of a pointer-move step text ("[←]:%d,[↑]:%d" and its siblings).
void ParseMoveText(const CDuiString& text, std::uint16_t& x, std::uint16_t& y);
// Row text of event i of a block.
CDuiString MacroEventRowText(const MacroDataBlock& block, int i);
// True when the device's macro memory cannot hold the block's events.
bool MacroExceedsDeviceMemory(const MacroDataBlock& block);

class MacroFileReader;
class MacroDocFreezer;

class CMacroStore {
public:
    // The library in the user's folder ("MacroVorn" there).
    CMacroStore();
    // baseFolder stands for the user's "MacroVorn" (tests point it at a temporary folder).
    explicit CMacroStore(std::string baseFolder);
    ~CMacroStore();
    CMacroStore(const CMacroStore&) = delete;
    CMacroStore& operator=(const CMacroStore&) = delete;

    // ---- The library's data; pages read it and change bindings, then RebuildMacroJson.
    std::vector<MacroGroupRecord> groups;
    nlohmann::json doc;
    MacroRecord editBuffer;
    std::int32_t recordCursor = 0;
    MacVkAndText keyState;
    // Opaque handles of the key capture a recording or the step editor installed; 0 when none.
    std::uintptr_t recordHook = 0;
    std::uintptr_t captureHook = 0;
    CDuiString configPath;

    // ---- Paths
    const std::string& BaseFolder() const { return baseFolder_; }
    std::string LibraryPath() const;  // .../MacroData/macroConfig.json
    std::string BackupPath() const;   // .../MacroData/macroConfig.json.bak
    std::string BadCopyPath() const;  // .../MacroData/macroConfig.json.bad
    std::string FactoryPath() const;  // .../MacroDataReset/macroConfigReset.json

    // ---- File
    // Reads the library file. A missing file changes nothing. A file that cannot be read
    // whole keeps the groups read before the error; the original is kept as ".bad" before
    // the next save replaces it.
    MacroResult LoadMacroConfig();
    // True while the library file's last load failed (missing, unreadable or read in part):
    // the groups in memory may lack macros that keys are bound to.
    bool LoadFailed() const { return loadFailed_; }
    // Writes doc atomically, at once, after any background saves still waiting; false (and
    // the file unchanged) when it cannot.
    MacroResult SaveMacroConfig();
    // Hands the text of doc to the background saver and returns at once; without one it is
    // SaveMacroConfig. A write that then fails reaches the saver's failure handler. For doc
    // changed from outside; the edits below hand over a snapshot instead, whose text is made
    // on the saver's thread.
    MacroResult SaveMacroConfigInBackground();
    // doc := the form of groups (does not save).
    void RebuildMacroJson();
    // Writes the edit buffer into the file entry of macro (g, m) and saves.
    MacroResult UpdateMacroJson(int g, int m);
    // The serialised form of doc, as the file holds it.
    std::string SerializedDoc() const;

    // ---- Saving off the calling thread (MacroSaver.h).
    // From now on the saves of every edit go to a background saver: an edit returns once
    // the model, doc and the text to write are ready, and a failed write is reported to
    // onFailure on the saver's thread (hand it to the UI thread from there). Loads, reset,
    // import and SaveMacroConfig wait for the saves handed over before them. The saver is
    // flushed and stopped with the store.
    void StartBackgroundSaves(MacroSaver::FailureHandler onFailure);
    void StartBackgroundSaves(std::unique_ptr<MacroSaver> saver);
    MacroSaver* BackgroundSaver() const { return saver_.get(); }
    // Returns when every save handed to the background saver is written or has failed.
    void FlushSaves();

    // ---- Lookups
    bool HasGroup(int g) const { return g >= 0 && g < static_cast<int>(groups.size()); }
    bool HasMacro(int g, int m) const;
    int FindGroupByGuid(const CDuiString& guid) const;
    // The group with g's GUID when it also holds the same macros (GUIDs, names and steps;
    // bindings and flags aside), else -1.
    int FindSameGroup(const MacroGroupRecord& g) const;
    int FindMacroByGuid(int g, const CDuiString& guid) const;
    int FindGroupByName(const CDuiString& name) const;
    int FindMacroByName(int g, const CDuiString& name) const;
    bool LoadEditBuffer(int g, int m);
    MacroEventRow MacroEventText(int i) const;
    CDuiString UniqueGroupName(const CDuiString& base) const;
    // The name an imported group takes: base, or "base (2)", "base (3)"... when taken.
    CDuiString ImportedGroupName(const CDuiString& base) const;
    CDuiString UniqueMacroName(int g, const CDuiString& base) const;
    static CDuiString NewGuidString();

    // ---- Edits; each changes groups and doc together and saves (in the background once
    // StartBackgroundSaves ran: the UI thread then copies only the macro, or the group, it
    // changed, also on the first edit after a load, and the text is made on the saver's
    // thread).
    MacroResult AddGroup(const CDuiString& name, int after);
    MacroResult AddMacro(int g, int after, const CDuiString& name);
    MacroResult RenameGroup(int g, const CDuiString& name);
    MacroResult RenameMacro(int g, int m, const CDuiString& name);
    MacroResult DeleteGroup(int g);
    // Code GroupEmpty when the group holds no macro.
    MacroResult DeleteMacro(int g, int m);
    MacroResult SetLoopMode(int g, int m, MacroLoopMode mode, int count);
    // Code TooManySteps when the macro already holds 500 events.
    MacroResult InsertMacroEvent(int g, int m, int pos, const MacroEventRow& row);
    MacroResult DeleteMacroEvent(int g, int m, int pos);
    // Replaces step pos of the edit buffer (the step editor's change mode) and stores it.
    MacroResult ChangeMacroEvent(int g, int m, int pos, const MacroEventRow& row);

    // ---- Import, export, reset (file choice and messages belong to the page).
    // Writes group g, without key bindings, to path.
    MacroResult ExportMacroGroup(int g, const std::string& path) const;
    // Adds the group of each file at index position (all or nothing). Files that cannot be
    // opened are skipped; nothing is added when none remains.
    MacroResult ImportMacroGroup(int position, const std::vector<std::string>& paths);
    // Replaces the library by the factory library (or an empty one when there is none),
    // keeping the previous library in the backup file.
    MacroResult ResetMacroConfig();

    // ---- Recording (the page feeds key messages in).
    // Clears the edit buffer's events, the held keys and the last key and time for a new
    // recording.
    void BeginRecording();
    // The key's name when recorded, "Error" when ignored, "Over" when the macro no longer
    // fits the device.
    CDuiString RecordKeyEvent(unsigned message, std::uint32_t scanCode);
    // Stores the recording into macro (g, m) with its repeat rule in file form.
    MacroResult FinishRecording(int g, int m);
    static bool MacroExceedsDeviceMemory(const MacroDataBlock& block) {
        return ::MacroExceedsDeviceMemory(block);
    }
    // Milliseconds of a steady clock that time recorded keys (a clock of the day that wraps
    // at midnight is understood too); replaceable for tests.
    void SetClockForTests(std::function<std::int64_t()> clock);
    // The pause measured before the last recorded key.
    std::int32_t LastRecordedDelay() const { return lastDelay_; }

private:
    bool DocInStep() const;
    void EnsureDocInStep();
    nlohmann::json& DocGroups();
    // The save of an edit that reported its change of doc to freezer_.
    MacroResult SaveEdit();

    std::string baseFolder_;
    bool keepBadCopy_ = false;
    bool loadFailed_ = false;
    // Kept between loads and saves so that a large library reuses its buffers.
    std::unique_ptr<MacroFileReader> reader_;
    std::string saveText_;
    std::unique_ptr<MacroSaver> saver_;
    // Snapshots of doc for the background saver (MacroFileText.h).
    std::unique_ptr<MacroDocFreezer> freezer_;
    std::function<std::int64_t()> clock_;
    std::uint32_t lastScan_ = 0;
    unsigned lastMessage_ = 0;
    std::int64_t lastKeyTime_ = 0;
    std::int32_t lastDelay_ = 0;
};
