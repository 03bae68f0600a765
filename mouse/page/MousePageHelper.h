#pragma once
// Jobs of the mouse page around its controls: enabling one DPI stage's controls, showing the
// lighting-panel controls a mode uses, and the export and import dialogs. UI thread only.
#include "mouse/MouseFeature.h"
#include "toolkit/UIManager.h"

class CMousePageHelper {
public:
    void SetDpiLevelEnabled(CPaintManagerUI* pm, int stage, bool enabled);
    // The mode's LEDEN line: panel controls shown or hidden and the mode's animation.
    void ApplyLedModeVisibility(CPaintManagerUI* pm, int mode);
    // Save dialog, then the configuration file with the mouse's name as "*.Mouse.Config".
    void ExportConfigFile(HWND owner, const CDuiString& configPath, const CDuiString& mouseName);
    // Open dialog, then the chosen file replaces the configuration file when it belongs to this
    // mouse; 1 when it did. A file of another mouse is refused with a message.
    int ImportConfigFile(HWND owner, const CDuiString& mouseName, const CDuiString& configPath);

    LedModeTable LedModeVisibilityTable;
};
