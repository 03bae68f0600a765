#pragma once
// One text of a language file section (id, text), as the pages and the shell keep them.
#include <vector>

#include "platform/DuiString.h"

struct TextPair {
    CDuiString id;
    CDuiString text;
};

// The text of the first entry whose id equals id without regard to case, or null. The pointer
// points into texts and stays valid until the list is replaced.
inline const CDuiString* FindText(const std::vector<TextPair>& texts, LPCTSTR id) {
    if (!id) return nullptr;
    for (const TextPair& t : texts)
        if (t.id.CompareNoCase(id) == 0) return &t.text;
    return nullptr;
}

// The text of id (compared without regard to case); the id itself when the list lacks it.
inline CDuiString TextOrId(const std::vector<TextPair>& texts, const CDuiString& id) {
    const CDuiString* text = FindText(texts, id.GetData());
    return text ? *text : id;
}
