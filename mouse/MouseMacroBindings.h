#pragma once
// Macro bindings of the mouse's buttons against the macro library: the names shown on bound
// buttons, bindings whose macro is gone, and the library's lists of bound buttons.
#include <vector>

#include "macro/MacroData.h"
#include "mouse/MouseConfig.h"
#include "platform/DuiString.h"

// "M:" + the macro's name, or "Macro_Null" when the library has no such group and macro.
CDuiString FindMouseMacroName(const std::vector<MacroGroupRecord>& groups,
                              const CDuiString& grpGuid, const CDuiString& macGuid);

// Every button bound to a macro shows "M:<name>"; a button whose macro is gone gets its
// default function back (and loses the stale binding).
void ResolveMouseMacroBindings(CMouseConfig& config, const std::vector<MacroGroupRecord>& groups);

// Rebuilds, for every macro, the list of this mouse's buttons bound to it ("MouseProfile<n>"
// and the button's default function name) under the device's name. True when any list
// changed (the library then has something new to save).
bool UpdateMouseMacroBindKeys(const CMouseConfig& config, std::vector<MacroGroupRecord>& groups,
                              const CDuiString& deviceName);
