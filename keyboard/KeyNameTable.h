#pragma once
// Names of the keyboard key codes: an identifier, the item name of the key-assignment panel's
// list items ("ItemValue0x%02X_%s") and the display name shown on keys and in tips.
#include <map>

#include "keyboard/KBTypes.h"
#include "platform/DuiString.h"

struct KeyNameEntry {
    CDuiString id;
    CDuiString itemName;
    CDuiString displayName;
};

class KeyNameTable {
public:
    // Fills the table from the current keyboard layout's key names and the fixed functions.
    void BuildKeyNameTable();
    // The display name of a code; codes of 256 and above are first replaced (once) by the
    // display code of the extra key carrying that number. "Unknown Key" when unnamed.
    CDuiString GetKeyDisplayName(int code, const ExtKeyMap& extKeys) const;
    const KeyNameEntry* Find(int code) const;
    const std::map<int, KeyNameEntry>& Entries() const { return entries_; }
    // The code of an item name ("ItemValue0x1A_W" gives 0x1A), or -1 when it has none.
    static int CodeFromItemName(const CDuiString& itemName);

private:
    std::map<int, KeyNameEntry> entries_;
};
