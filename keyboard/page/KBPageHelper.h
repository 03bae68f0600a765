#pragma once
// CKBPageHelper: the plain helper of the keyboard page. It shows, for one lighting mode, only
// the lighting panel's controls that the keyboard's feature file allows; and it holds what the
// export and import dialogs need apart from the page: the model they work on and the texts of
// the import error message, which the page gives it with every language change.
#include <map>
#include <vector>

#include "platform/DuiString.h"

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
