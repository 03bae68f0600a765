/*
 * Keeps, for each slot, a list of the macros its keys use, with a number and a use count per
 * macro. Bind adds a use and hands out the lowest free number, Release takes a use back, and
 * Rebuild recreates all lists from the key maps. Each list stays in ascending order of MemMacId,
 * which Bind needs to find gaps. Pointers from Find and FindNumber go stale once an entry is added
 * or removed.
 */
#include "keyboard/KBMacroBindings.h"

#include <algorithm>

namespace {

bool ValidSlot(int slot) {
    return slot >= 0 && slot < kKBSlotCount;
}

bool IsMacro(const MemMacroEntry& e, const CDuiString& groupGuid, const CDuiString& macroGuid) {
    return e.grpGuid == groupGuid && e.macGuid == macroGuid;
}

}  // namespace

const std::vector<MemMacroEntry>& CKBMacroBindings::Entries(int slot) const {
    // Gives an invalid slot an empty list to refer to, so the lookups need no check of their own.
    static const std::vector<MemMacroEntry> none;
    return ValidSlot(slot) ? m_slots[slot] : none;
}

std::vector<MemMacroEntry>* CKBMacroBindings::Slot(int slot) {
    return ValidSlot(slot) ? &m_slots[slot] : nullptr;
}

const MemMacroEntry* CKBMacroBindings::Find(int slot, const CDuiString& groupGuid,
                                            const CDuiString& macroGuid) const {
    for (const MemMacroEntry& e : Entries(slot))
        if (IsMacro(e, groupGuid, macroGuid)) return &e;
    return nullptr;
}

const MemMacroEntry* CKBMacroBindings::FindNumber(int slot, int number) const {
    for (const MemMacroEntry& e : Entries(slot))
        if (e.MemMacId == number) return &e;
    return nullptr;
}

bool CKBMacroBindings::IsFull(int slot) const {
    return static_cast<int>(Entries(slot).size()) >= kMaxMacros;
}

// Does not test kMaxMacros; IsFull answers that separately. Returns -1 only for an invalid slot.
int CKBMacroBindings::Bind(int slot, const CDuiString& groupGuid, const CDuiString& macroGuid) {
    std::vector<MemMacroEntry>* list = Slot(slot);
    if (!list) return -1;
    int lowestFree = -1;
    for (int i = 0; i < static_cast<int>(list->size()); ++i) {
        MemMacroEntry& e = (*list)[i];
        // In an ascending list without gaps entry i has number i, so the first mismatch is the
        // lowest free number: 0, 1, 3 gives 2. The search goes on, as the macro may still be bound
        // further along.
        if (lowestFree < 0 && e.MemMacId != i) lowestFree = i;
        if (IsMacro(e, groupGuid, macroGuid)) {
            ++e.useCount;
            return e.MemMacId;
        }
    }
    if (lowestFree >= 0) {
        list->insert(list->begin() + lowestFree,
                     MemMacroEntry{lowestFree, groupGuid, macroGuid, 1});
        return lowestFree;
    }
    const int number = static_cast<int>(list->size());
    list->push_back(MemMacroEntry{number, groupGuid, macroGuid, 1});
    return number;
}

// True means the entry is gone and its number is free. With two uses, the first call returns false
// and the second true; an unknown number also gives false.
bool CKBMacroBindings::Release(int slot, int number) {
    std::vector<MemMacroEntry>* list = Slot(slot);
    if (!list) return false;
    for (auto it = list->begin(); it != list->end(); ++it) {
        if (it->MemMacId != number) continue;
        if (it->useCount > 0) --it->useCount;
        if (it->useCount > 0) return false;
        list->erase(it);
        return true;
    }
    return false;
}

void CKBMacroBindings::Rebuild(const std::array<KBKeyMap, kKBSlotCount>& slotKeyMaps) {
    auto count = [](std::vector<MemMacroEntry>& list, int number, const CDuiString& group,
                    const CDuiString& macro) {
        auto it = list.begin();
        // Stops at the first larger number, so the insertion keeps the order: 2 goes between 0 and
        // 3. For a repeated number the GUIDs of the first key counted remain.
        for (; it != list.end() && it->MemMacId <= number; ++it)
            if (it->MemMacId == number) {
                ++it->useCount;
                return;
            }
        list.insert(it, MemMacroEntry{number, group, macro, 1});
    };
    for (int s = 0; s < kKBSlotCount; ++s) {
        std::vector<MemMacroEntry>& list = m_slots[s];
        list.clear();
        for (const auto& [name, key] : slotKeyMaps[s]) {
            if (IsMacroCode(key.KBKey)) count(list, key.MemMacId, key.grpGuid, key.macGuid);
            if (IsMacroCode(key.FnKey)) count(list, key.FnMemMacId, key.FnGrpGuid, key.FnMacGuid);
        }
    }
}

// Removes the entry whatever its use count, and only in the current slot; without a current slot
// nothing happens. The other entries keep their numbers.
void CKBMacroBindings::ReleaseDeletedMacro(const CDuiString& groupGuid,
                                           const CDuiString& macroGuid) {
    std::vector<MemMacroEntry>* list = m_currentSlot ? Slot(*m_currentSlot) : nullptr;
    if (!list) return;
    const auto it = std::find_if(list->begin(), list->end(), [&](const MemMacroEntry& e) {
        return IsMacro(e, groupGuid, macroGuid);
    });
    if (it != list->end()) list->erase(it);
}
