#pragma once
// CKBPageHelper: the keyboard page's second plain class. It holds what the export and import
// dialogs and the lighting panel's per-mode visibility need apart from the page: the model it
// works on, a copy of the page's mode visibility lists and the texts of the import error
// message. The page fills it at window initialisation, on every language change and on every
// lighting refresh.
#include <map>
#include <vector>

#include "platform/DuiString.h"

class CKBConfig;

class CKBPageHelper {
public:
    CKBPageHelper() = default;
    CKBPageHelper(const CKBPageHelper&) = delete;
    CKBPageHelper& operator=(const CKBPageHelper&) = delete;

    // Planted by the page; every operation that reaches the model skips while it is null.
    CKBConfig* Model = nullptr;
    // Copy of the page's LedModeVisibilityTable: mode index -> its "LEDEN" pieces.
    std::map<int, std::vector<CDuiString>> LedModeVisibilityTable;
    // Texts of the import error message and its buttons ("Error", "ImportErr", "MessageOK",
    // "MessageCancel").
    CDuiString ErrorText;
    CDuiString ImportErrText;
    CDuiString MessageOKText;
    CDuiString MessageCancelText;
};
