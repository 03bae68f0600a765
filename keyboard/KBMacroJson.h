#pragma once
// The macro library as the keyboard's export files carry it ("MacroGrpInfo": groups and macros
// without key bindings), and the merge of an imported file's groups into the library.
#include <vector>

#include <nlohmann/json.hpp>

#include "keyboard/KBTypes.h"
#include "macro/MacroData.h"

class CMacroStore;

// Adds "MacroGrpInfo" to doc when the library has groups; a group without macros gets no
// "MacroInfo".
void AddMacroGroupsJson(const std::vector<MacroGroupRecord>& groups, nlohmann::json& doc);

// Reads the groups of an export file's "MacroGrpInfo" as they stand in the file (names not yet
// made unique, GUIDs those of the file). Throws at the first wrong value.
std::vector<MacroGroupRecord> ParseImportGroups(const nlohmann::json& grpInfo);

// Appends each group under a unique name and a fresh GUID, and points the bindings of the
// given key maps that named a group's old GUID at its new one. A group the library already
// holds (same GUID, same macros) is not added again.
void MergeImportGroups(CMacroStore& store, std::vector<MacroGroupRecord> groups,
                       const std::vector<KBKeyMap*>& maps);
