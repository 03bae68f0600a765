#pragma once
// One text of a language file section (id, text), as the pages and the shell keep them.
#include <vector>

#include "platform/DuiString.h"

struct TextPair {
    CDuiString id;
    CDuiString text;
};

// The text of id (compared without regard to case); the id itself when the list lacks it.
inline CDuiString TextOrId(const std::vector<TextPair>& texts, const CDuiString& id) {
    for (const TextPair& t : texts)
        if (t.id.CompareNoCase(id.GetData()) == 0) return t.text;
    return id;
}
