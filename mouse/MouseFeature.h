#pragma once
// What the mouse page needs from the feature file and the gear table, without its controls:
// the per-mode panel lines, the DPI reset lists, the stored stamps, gear labels and lookups,
// and the button-function tabs.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "mouse/MouseConfig.h"
#include "platform/DuiString.h"

// LED mode index 0..13 to the items of its "LEDEN" line (a missing key gives one empty item).
using LedModeTable = std::map<int, std::vector<CDuiString>>;
LedModeTable LoadLedModeTable(const CDuiString& deviceFolder);

// The panel controls a LEDEN line switches, with their visibility; empty when the line has
// fewer than 31 items (the panel then stays as it was).
std::vector<std::pair<CDuiString, bool>> LedPanelVisibility(const std::vector<CDuiString>& line);
// The animation shown for a mode: "./res/MouseVorn/mouseled/" + item 1; empty without one.
CDuiString LedModeAnimation(const std::vector<CDuiString>& line);

// Gears of the three profiles' stages to "ChipReset%d", keys "profile0".."profile2";
// false when the feature file could not be written.
bool SaveChipResetDpi(const CMouseConfig& config, const CDuiString& deviceFolder);
// Reads prefix + "0".."2" of "ChipReset%d" into the stage gears of profiles 0..2 ("profile"
// or "profile_reset"); items past the eighth are ignored.
void LoadChipResetDpi(CMouseConfig& config, const CDuiString& deviceFolder,
                      const CDuiString& prefix);
// Stores a stamp in the model and in section RANDOM of the feature file.
bool StoreProfileStamp(CMouseConfig& config, const CDuiString& deviceFolder, int profile,
                       std::uint16_t stamp);
// Draws and stores new stamps for profiles 0..3 (Import, Reset, a first start).
bool RenewAllProfileStamps(CMouseConfig& config, const CDuiString& deviceFolder);

// Every stage gear kept to 1..DPI_GEAR_NUM (above: the last gear; below 1: gear 1).
void ClampStageGears(CMouseConfig& config);
// Stages at or past UI_DPI_GEAR_NUM of a profile are switched off (none when it is 0 or less).
void DisableStagesBeyondDevice(CMouseConfig& config, int profile);

// The label of a gear; gear 0 counts as gear 1; "Null" outside the table.
CDuiString DpiGearText(const CMouseConfig& config, int gear);
// The gear for a typed DPI text, -1 when the table is empty.
int GearForText(const CMouseConfig& config, const CDuiString& text);

// Tab of the button-assignment panel that shows a function code (0..6).
int MouseKeyTabForCode(int code);
// The list control of a tab ("list_MouseKey_Mouse" ...); empty for the macro tab (2).
CDuiString MouseKeyTabList(int tab);
// The function code in a list item's name "ItemValue<code>_<text>"; 0 when there is none.
int MouseFunctionCodeFromItemName(const CDuiString& itemName);
// Enters a list item's name in the key-name table, with the text shown for it.
void AddMouseKeyName(CMouseConfig& config, const CDuiString& itemName,
                     const CDuiString& displayName);
// False exactly when the button holds function 1 and no other button of the profile does.
bool CanReassignButton(const CMouseConfig& config, int profile, const CDuiString& controlName);

// The mouse's report-rate code (1, 2, 4, 8) for a rate option and back; other codes give
// option 0.
int ReportRateCodeFromIndex(int index);
int ReportRateIndexFromCode(int code);
// The LED mode whose effect code the mouse reported (bit 6, the power-saving flag, is
// ignored); -1 when no mode has that code (0, "no such effect", matches none).
int LedModeFromEffectCode(const std::map<int, int>& ledEffectMap, int reportedCode);
// A reported DPI stage number (1..8) as a stage index; -1 when out of range.
int DpiStageFromReport(int stageNumber);

// Values of the user's settings file ("Set.ini"). From section Set: SavePowerSelect, SleepTime,
// LODHeight, StraightLineCorrectEn, RippleCtrlEn (a missing value reads 0).
void LoadMouseSettings(CMouseConfig& config, const CDuiString& settingsFile);
// The factory values of section Reset: LODHeight, SleepTime, PDTime, StraightLineCorrectEn,
// RippleCtrlEn.
void LoadMouseResetSettings(CMouseConfig& config, const CDuiString& settingsFile);
// LODHeight, SleepTime, StraightLineCorrectEn and RippleCtrlEn to section Set; false when the
// file could not be written.
bool SaveMouseSettings(const CMouseConfig& config, const CDuiString& settingsFile);
