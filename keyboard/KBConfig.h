#pragma once
// CKBConfig: the model of the linked keyboard. What its feature file says about it, the key
// template, matrix and extra keys, the key maps of the device slots on both layers, the
// lighting tables, the current slot and the stored profile stamps; plus the keyboard files
// (profile files, configuration files, export and import) that read and write it.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "keyboard/KBMacroBindings.h"
#include "keyboard/KBTypes.h"
#include "platform/DuiString.h"

class CMacroStore;

// Upper bound for WriteTimes: every repetition of a command costs a 50 ms pause.
constexpr int kKBMaxWriteTimes = 10;
constexpr int kKBDefaultWriteTimes = 4;

namespace kbjson {
enum KeySection : int;
}

// What an import did. The page shows its import error message for NotJson and BadContent,
// nothing for the others.
enum class KBImportStatus {
    Imported,         // the model (and the library) took the document
    NotReadable,      // no file, or it cannot be read
    NotJson,          // the file is not JSON
    NoSingleProfile,  // valid JSON without "SingleProfile": dropped
    BadContent,       // a wrong type or missing value inside the document
};

struct KBImportResult {
    KBImportStatus status = KBImportStatus::NotReadable;
    bool single = false;  // a single-profile document
    std::string error;
    bool ok() const { return status == KBImportStatus::Imported; }
};

class CKBConfig {
public:
    CKBConfig();
    // A copy's macro memory follows the copy's own current slot.
    CKBConfig(const CKBConfig& other);
    CKBConfig& operator=(const CKBConfig& other) = default;
    // The key maps and tables move; the macro memory keeps following this object's slot.
    CKBConfig(CKBConfig&& other) noexcept;
    CKBConfig& operator=(CKBConfig&& other) noexcept = default;
    ~CKBConfig();

    // Feature file ("/Config/DeviceFeature.ini"): LEDMAP, Init, Config, RANDOM.
    void LoadDeviceFeature(const CDuiString& deviceFolder);

    // Key template, matrix map and extra keys.
    void InitKeyTemplate();
    void LoadMatrixIni(const CDuiString& deviceFolder);
    void LoadExtKeys(const CDuiString& deviceFolder);
    CDuiString GetMatrixPosByCode(int code) const;
    // 0: the four slot key maps; any other value: the four reset key maps.
    void RefreshMatrixPositions(std::uint8_t resetGroup);

    // Single-profile files.
    void LoadProfileFile(const CDuiString& path);
    // False (and out untouched) when the slot has no lighting block.
    bool BuildProfileJson(nlohmann::json& out);
    bool BuildProfileExportJson(nlohmann::json& out) const;
    bool BuildSlotProfileJson(int slot, nlohmann::json& out) const;
    bool SaveProfileFile(const CDuiString& path);
    bool SaveProfileExport(const CDuiString& path) const;

    // All-profile configuration files. Flag 0: "KBConfig.json" into the slot key maps and
    // lighting; flag 1: the factory copy into the reset key maps and reset lighting.
    void LoadConfigFile(const CDuiString& deviceFolder, std::uint8_t reset);
    void LoadLighting(const CDuiString& path);
    void BuildFullExportJson(nlohmann::json& out) const;

    // Export and import data halves. Saves are atomic and false when nothing was written.
    bool SaveFullExport(const CDuiString& path) const;
    // Each importer checks the whole document first; a bad document changes nothing (model
    // and macro library) and the result names the fault.
    KBImportResult ImportProfileJson(const nlohmann::json& doc, int slot);
    KBImportResult ImportAllProfilesJson(const nlohmann::json& doc);
    // Imports a parsed document: "SingleProfile" 1 into currentSlot, any other number into
    // slots 0 and 1.
    KBImportResult ImportDocument(const nlohmann::json& doc, int currentSlot);
    // Both halves in one: ReadImportFile, then ImportDocument.
    KBImportResult ImportFile(const CDuiString& path, int currentSlot);

    // Lighting block of a slot (modes 14s..14s+13), or nullptr for a slot without one.
    KBLedMode* LightingOf(int slot);
    const KBLedMode* LightingOf(int slot) const;
    // The slot's selected lighting mode (curselmode of its mode 0), 0 when out of range.
    int SelectedMode(int slot) const;

    // Lighting panel helpers: mode A is the last mode whose effect code is 0x81, mode B the
    // last with 0x84 (0 when none); in those modes the last enabled colour is the single one.
    void UpdateSingleColourModes();
    void UpdateSingleColour(int slot, int mode);
    bool IsSingleColourMode(int mode) const;

    // Feature-file writes of the page and the apply worker. False when the file could not be
    // written (the model still takes the value).
    bool StoreProfileStamp(const CDuiString& deviceFolder, int slot, std::uint16_t stamp);
    // Gives every slot a new stamp when all four are 0 (a keyboard never applied).
    bool EnsureProfileStamps(const CDuiString& deviceFolder);
    // Copies the factory configuration over the current one (the keyboard reported a factory
    // reset) and marks every stamp as different from the keyboard's (255).
    bool RestoreFactoryConfig(const CDuiString& deviceFolder);

    static bool IsValidSlot(int slot) { return slot >= 0 && slot < kKBSlotCount; }
    static bool IsLightingSlot(int slot) { return slot >= 0 && slot < kKBLedProfileCount; }

    // Members, in the order the page and builder know them.
    int singleModeA = 0;    // mode whose effect code is 0x81
    int singleModeB = 0;    // mode whose effect code is 0x84
    int singleColourA = 0;  // the one enabled colour of mode A
    int singleColourB = 0;
    std::array<KBKeyMap, kKBSlotCount> slotKeyMaps;
    std::array<KBKeyMap, kKBSlotCount> resetKeyMaps;
    std::array<KBLedMode, kKBLedModeCount * kKBLedProfileCount> resetLighting{};
    KBKeyMap workKeyMap;
    KBLedBlock workLighting{};
    int workCurporfile = 0;
    std::array<KBLedMode, kKBLedModeCount * 2> importLighting{};
    bool saveOverride = false;
    int overrideSlot = 0;
    ExtKeyMap extKeys;
    // The macros each slot keeps in keyboard memory, with their device numbers.
    CKBMacroBindings macroBindings;
    KBKeyMap KBKeyTemplate;
    std::map<CDuiString, int> KBMatrixMap;
    int ver = 0;
    int curporfile = 0;
    int WriteTimes = kKBDefaultWriteTimes;
    std::array<std::uint16_t, kKBSlotCount> storedStamps{};
    std::map<int, std::uint8_t> LedEffectMap;
    std::uint16_t ledEffectMask = 0;
    int SleepTime = 0;
    int PDTime = 0;
    int FnEn = 0;
    // The page edits the Fn layer of the keys: any value of FnEn but 0.
    bool EditsFnLayer() const { return FnEn != 0; }
    std::array<KBLedMode, kKBLedModeCount * kKBLedProfileCount> lighting{};
    int liftOffValue = 0;
    CMacroStore* macroStore = nullptr;

private:
    void ReadProfileKeys(const nlohmann::json& cfg, KBKeyMap& map);
    // One entry of a key section into a profile's map / into one key's record.
    static void TakeProfileEntry(kbjson::KeySection section, const std::string& name,
                                 const nlohmann::json& v, KBKeyMap& map);
    static void TakeKeyEntry(kbjson::KeySection section, const nlohmann::json& v,
                             KBKeyRecord& rec);
    // Reading the key sections one after another stopped in section last: what the sections
    // after it set goes back to the template's values.
    void KeepSectionsUpTo(int last, KBKeyMap& map) const;
    // What one key section set goes back to the template's values.
    void RestoreSection(kbjson::KeySection section, KBKeyMap& map) const;
    static void ReadKeyMacro(const nlohmann::json& v, bool fnLayer, KBKeyRecord& rec);
    void ReadCurrentSlot(const nlohmann::json& v);
};

// A profile stamp drawn uniformly from 1 to 65535, from a generator seeded afresh each call.
std::uint16_t NewProfileStamp();

// The "LEDEN" lists of the feature file: for each mode 0..13 its value split at every comma
// (empty pieces stay; a missing key gives one empty piece).
std::map<int, std::vector<CDuiString>> ReadLedModeLists(const CDuiString& deviceFolder);

// Section "AddProfile" of the feature file as the page reads it at load.
constexpr int kKBMaxProfiles = 1000;
struct KBProfileSection {
    int profileNum = 0;
    std::vector<CDuiString> names;      // "Profile%d" display names, 0..profileNum-1
    std::array<CDuiString, 2> applied;  // "ApplyProfile0/1": keys of the slots' profiles
    int curProfile = 0;                 // "CurProfile", a page slot (0 when out of range)
    // The profile number a slot shows: the key's number when it names an existing profile,
    // else 0 (or -1 when there are no profiles).
    int AppliedProfile(int slot) const;
};
KBProfileSection ReadProfileSection(const CDuiString& deviceFolder);

// The file half of an import: reads and parses a "*.KB.Config" file into doc (untouched on
// failure). Status NotReadable, NotJson or NoSingleProfile, or Imported: the document is ready
// for CKBConfig::ImportDocument.
KBImportResult ReadImportFile(const CDuiString& path, nlohmann::json& doc);

// True when the value is an object with a "MemMacId" (or "FnMemMacId") member.
bool HasMemMacId(const nlohmann::json& v);
bool HasFnMemMacId(const nlohmann::json& v);

// The files of a keyboard's folder, found whatever the case of their names on disk.
std::string KBDeviceFile(const CDuiString& deviceFolder, const char* relative);
// A file path, found whatever its case (as given when no such file exists yet).
std::string KBFilePath(const CDuiString& path);
