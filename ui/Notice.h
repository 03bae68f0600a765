#pragma once
// The main window's notice: a short text at the bottom of the window ("lab_notice" of the
// overlays) that goes by itself after a few seconds. A new notice replaces the one shown.
#include "platform/DuiString.h"

class CPaintManagerUI;

inline constexpr const wchar_t* kNoticeLabel = L"lab_notice";
inline constexpr unsigned kNoticeShownMs = 4000;

// Shows text in pm's notice label for shownMs. False when the window has no notice label.
bool ShowNotice(CPaintManagerUI* pm, const CDuiString& text, unsigned shownMs = kNoticeShownMs);
