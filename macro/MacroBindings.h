#pragma once
// IMacroBindings: what the macro library's editor asks of a device that keeps macros of the
// library in its own memory. The keyboard model's binding service implements it; the macro
// page holds it through this interface only and knows nothing of the device behind it.
// UI thread only, like the page that calls it.
#include "platform/DuiString.h"

class IMacroBindings {
public:
    // A macro (its group and macro GUIDs) is being deleted from the library: the device slot
    // it holds in the memory of the device's current slot is given up.
    virtual void ReleaseDeletedMacro(const CDuiString& groupGuid, const CDuiString& macroGuid) = 0;

protected:
    ~IMacroBindings() = default;
};
