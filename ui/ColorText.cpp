/*
 * Converts between a colour number and the text of its hex and channel fields; the readers turn
 * bad input into a fixed result instead of reporting an error.
 */
#include "ui/ColorText.h"

#include <cwctype>
#include <string_view>

#include "platform/Hex.h"

DWORD ParseHexColourText(const CDuiString& text, DWORD fallback) {
    if (text.GetLength() > 8) return fallback;
    if (text.IsEmpty()) return 0;
    return ParseHex(std::wstring_view(text.str())).value_or(fallback);
}

int ParseChannelText(const CDuiString& text) {
    const wchar_t* p = text.GetData();
    while (*p == L' ' || *p == L'\t') ++p;
    bool neg = false;
    if (*p == L'+' || *p == L'-') neg = (*p++ == L'-');
    long long v = 0;
    bool any = false;
    while (*p >= L'0' && *p <= L'9') {
        any = true;
        // Growth stops once v reaches 100000, so a long run of digits cannot overflow, yet v stays
        // far above 255. Reading ends at the first non-digit: "12a" gives 12, "-0" gives 0, "-5"
        // gives 255.
        if (v < 100000) v = v * 10 + (*p - L'0');
        ++p;
    }
    if (!any) return 0;
    if (neg && v != 0) return 255;
    return v > 255 ? 255 : static_cast<int>(v);
}

ColourTexts ColourToTexts(DWORD c) {
    ColourTexts t;
    c &= 0xFFFFFF;
    t.hex.Format(L"%06X", c);
    t.red.Format(L"%d", static_cast<int>(c >> 16));
    t.green.Format(L"%d", static_cast<int>((c >> 8) & 0xFF));
    t.blue.Format(L"%d", static_cast<int>(c & 0xFF));
    return t;
}
