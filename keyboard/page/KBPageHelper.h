#pragma once
// CKBPageHelper: the plain helper of the keyboard page. It shows, for one lighting mode, only
// the lighting panel's controls that the keyboard's feature file allows; and it holds what the
// export and import dialogs need apart from the page: the model they work on and the texts of
// the import error message, which the page gives it with every language change.
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/DuiString.h"
#include "platform/WinTypes.h"

enum class KBImportStatus;
class CKBConfig;
class CPaintManagerUI;

class CKBPageHelper {
public:
    // Sets the visibility of the panel's controls from the mode's "LEDEN" list (entries 3 to
    // 37). A mode without a list, or with a list of fewer than 38 entries, changes nothing; a
    // control the skin lacks is skipped. UI thread.
    void ApplyLedModeVisibility(CPaintManagerUI* pm, int mode) const;

    // The page's copy of the "LEDEN" lists, by mode.
    std::map<int, std::vector<CDuiString>> LedModeVisibilityTable;

    // ---- Export and import dialogs (the system dialogs; the model writes and reads).
    // Save dialog, then every slot (ExportAllProfiles) or the current profile
    // (ExportCurrentProfile) with the macro library. A cancelled dialog writes nothing. 1.
    int ExportAllProfiles(HWND owner) const;
    int ExportCurrentProfile(HWND owner) const;
    // Open dialog for one file, then its parse: 1 with doc holding the document and chosenPath
    // (when given) the file. A file that cannot be read or is not JSON is reported with the
    // file and the reason; a cancelled dialog gives 0 silently. doc is untouched unless 1.
    // Exports and imports end with the window's notice or the failure message.
    int ImportConfigFile(HWND owner, nlohmann::json& doc, CDuiString* chosenPath = nullptr) const;
    // The failure message of an import of path that ended with status.
    void ShowImportFailure(HWND owner, const CDuiString& path, KBImportStatus status) const;

    // ---- For the export and import dialogs.
    // Planted by the page; every operation that reaches the model skips while it is null.
    CKBConfig* Model = nullptr;
    // Texts of the import error message and its buttons ("Error", "ImportErr", "MessageOK",
    // "MessageCancel").
    CDuiString ErrorText;
    CDuiString ImportErrText;
    CDuiString MessageOKText;
    CDuiString MessageCancelText;
};

// The controls each visibility entry drives, entry 3 first.
const std::vector<std::vector<CDuiString>>& LedVisibilityControls();
// A "LEDEN" piece read as a decimal integer; text that is not a number reads 0.
int LedPieceValue(const CDuiString& piece);

// The member "SingleProfile" of a JSON object; the end iterator when the value is not an object
// or has no such member.
nlohmann::json::const_iterator FindSingleProfile(const nlohmann::json& value);
