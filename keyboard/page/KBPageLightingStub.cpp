// Stands in for the lighting panel's dispatcher and mode-list reader until the panel is built;
// the panel's own definitions replace this file.
#include "keyboard/page/KBPageCtrl.h"

bool CKBPageCtrl::NotifyLighting(TNotifyUI&) {
    return false;
}

void CKBPageCtrl::LoadLedModeList() {
    LedModeVisibilityTable = ReadLedModeLists(DevicePath);
    Helper.LedModeVisibilityTable = LedModeVisibilityTable;
}
