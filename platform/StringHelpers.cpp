/*
 * Cuts UI strings at a separator and strips blanks from their ends, working on the wide string
 * inside and returning new strings.
 */
#include "StringHelpers.h"

std::vector<CDuiString> SplitString(CDuiString text, CDuiString sep) {
    std::vector<CDuiString> out;
    if (sep.IsEmpty()) {
        out.push_back(text);
        return out;
    }
    const std::wstring& s = text.str();
    const std::wstring& d = sep.str();
    size_t from = 0;
    for (size_t p = s.find(d, from); p != std::wstring::npos; p = s.find(d, from)) {
        out.emplace_back(s.substr(from, p - from));
        // Goes on behind the whole separator, so matches never overlap: "a,,b" at "," gives "a",
        // "" and "b".
        from = p + d.size();
    }
    out.emplace_back(s.substr(from));
    return out;
}

CDuiString TrimLeftSpaces(CDuiString text) {
    const std::wstring& s = text.str();
    size_t p = s.find_first_not_of(L' ');
    // Text of blanks alone has no such position and gives an empty string.
    return p == std::wstring::npos ? CDuiString() : CDuiString(s.substr(p));
}

CDuiString TrimRightSpaces(CDuiString text) {
    const std::wstring& s = text.str();
    size_t p = s.find_last_not_of(L' ');
    return p == std::wstring::npos ? CDuiString() : CDuiString(s.substr(0, p + 1));
}

CDuiString TrimSpaces(CDuiString text) { return TrimRightSpaces(TrimLeftSpaces(text)); }
