#pragma once
// Small helpers shared by the main window's source files.
#include <string>

#include "platform/TextCodec.h"
#include "toolkit/UIlib.h"

namespace mainwnd {

inline std::string U8(const CDuiString& s) {
    return DuiToUtf8(s);
}

inline void SetVisible(CPaintManagerUI& pm, const wchar_t* name, bool visible) {
    if (auto* c = pm.FindControl(name)) c->SetVisible(visible);
}

inline bool IsVisible(CPaintManagerUI& pm, const wchar_t* name) {
    auto* c = pm.FindControl(name);
    return c && c->IsVisible();
}

}  // namespace mainwnd
