#pragma once
// CKBMacroBindings: the keyboard's macro memory, slot by slot. Each slot of the keyboard keeps
// at most kMaxMacros distinct macros of the library in its own memory, each under a device
// macro number (0 to kMaxMacros - 1) that the key layers bound to it carry (MemMacId,
// FnMemMacId). Per slot the service holds one entry per such macro, in ascending order of its
// number, with the count of key layers of the slot bound to it.
//
// The keyboard model owns one. It is rebuilt from the model's key maps after every load, and
// between rebuilds changes only through Bind (a key layer takes a macro: the macro's number,
// or the lowest free one), Release (a key layer lets go: the entry goes with its last user)
// and ReleaseDeletedMacro (the macro page deletes a macro from the library). This is the one
// place that knows the limit of the device's macro memory.
//
// Copies (the apply workers run on copies of the model) take the entries, never the slot
// variable the original follows. UI thread, or a worker on its own copy.
#include <array>
#include <vector>

#include "keyboard/KBTypes.h"
#include "macro/MacroBindings.h"

class CKBMacroBindings final : public IMacroBindings {
public:
    // Distinct macros one slot keeps in keyboard memory.
    static constexpr int kMaxMacros = 24;

    CKBMacroBindings() = default;
    CKBMacroBindings(const CKBMacroBindings& other) : m_slots(other.m_slots) {}
    CKBMacroBindings& operator=(const CKBMacroBindings& other) {
        m_slots = other.m_slots;
        return *this;
    }
    ~CKBMacroBindings() = default;

    // The owner's current-slot variable; ReleaseDeletedMacro works on the slot it names.
    void FollowSlot(const int* currentSlot) { m_currentSlot = currentSlot; }

    // ---- Queries. An invalid slot holds nothing.
    // The slot's entries in ascending order of their numbers.
    const std::vector<MemMacroEntry>& Entries(int slot) const;
    // The entry of a macro (group and macro GUIDs), or of a device number; nullptr when none.
    const MemMacroEntry* Find(int slot, const CDuiString& groupGuid,
                              const CDuiString& macroGuid) const;
    const MemMacroEntry* FindNumber(int slot, int number) const;
    // The slot's memory holds kMaxMacros macros: a macro not among them has no room.
    bool IsFull(int slot) const;

    // ---- Changes.
    // A key layer of the slot is bound to the macro: the macro's entry gains a user, or a new
    // entry takes the lowest number no entry has. Returns the number (-1 for an invalid slot).
    int Bind(int slot, const CDuiString& groupGuid, const CDuiString& macroGuid);
    // A key layer bound to number lets go: the entry loses a user and goes with its last.
    // True when the entry went (the layer's number is free to clear).
    bool Release(int slot, int number);
    // Every slot's entries anew from the key maps: each macro layer (code 700 or more) counts
    // as a user of its number, on the normal layer first, then the Fn layer, keys in map order.
    void Rebuild(const std::array<KBKeyMap, kKBSlotCount>& slotKeyMaps);
    // The macro's entry in the current slot goes (other slots keep theirs until a rebuild).
    void ReleaseDeletedMacro(const CDuiString& groupGuid, const CDuiString& macroGuid) override;

private:
    std::vector<MemMacroEntry>* Slot(int slot);

    std::array<std::vector<MemMacroEntry>, kKBSlotCount> m_slots;
    const int* m_currentSlot = nullptr;
};
