#pragma once
// CKBSetCtrl: the key-assignment panel under the keyboard picture. It shows the function of one
// key (or knob key) of the current slot on the edited layer and writes the chosen function into
// that key's record at once: a soft-keyboard key, a special function or a macro of the library.
// The page holds it by value, plants what it gives before every opening and notification
// (Plant) and hears that the panel wrote a function into the key through the Setup's
// keyApplied; a clicked profile item goes to the owner window as 2070 (wParam 2, lParam the
// profile index), "PopSelProfile".
// A slot keeps at most CKBMacroBindings::kMaxMacros distinct macros in keyboard memory:
// AssignMacro refuses a binding that would need one more and shows the overflow notice instead.
// UI thread only.
#include <functional>
#include <vector>

#include "keyboard/KBConfig.h"
#include "keyboard/KeyNameTable.h"
#include "toolkit/UIManager.h"

class CMacroStore;
class COptionUI;

class CKBSetCtrl {
public:
    CKBSetCtrl() = default;
    ~CKBSetCtrl();
    CKBSetCtrl(const CKBSetCtrl&) = delete;
    CKBSetCtrl& operator=(const CKBSetCtrl&) = delete;

    // What the page gives the panel before every opening and notification.
    struct Setup {
        std::vector<ProfileRecord>* profileList = nullptr;
        std::vector<CDuiString>* slotProfileKeys = nullptr;
        const int* currentSlot = nullptr;
        CKBConfig* model = nullptr;
        CMacroStore* macroStore = nullptr;
        const KeyNameTable* keyNames = nullptr;
        CPaintManagerUI* pm = nullptr;
        HWND owner = nullptr;
        // The page's text of an id (message texts, function labels); the id when it has none.
        std::function<CDuiString(const CDuiString&)> text;
        // The keyboard is linked over Bluetooth LE: macros cannot be bound.
        std::function<bool()> overBle;
        // The panel wrote a function into the edited key ("PopSetValue").
        std::function<void()> keyApplied;
        // Tells the user something that asks for nothing (the window's one-button message).
        std::function<void(const CDuiString&)> tell;
    };
    void Plant(const Setup& setup);
    // The page's edited control, for an opening from the layer buttons.
    void SetPageEditedControl(const CDuiString& name) { PageEditedControl = name; }
    // Library index of the group of the macro the panel key is bound to, or of the last one
    // bound here.
    int SelectedGroup() const { return SelectedGroupIndex; }

    // Opens the panel for a key or knob key (control name as the slot maps key it), for the
    // edited key again after a layer change ("btn_FnEn0"/"btn_FnEn1"), or for a slot switch
    // (a name containing "DefaultProfile").
    void Open(const CDuiString& name, const CDuiString& defaultText, CKBConfig* model,
              CMacroStore* store, const KeyNameTable* keyNames);
    // First handler of every notification of the keyboard page.
    void Notify(TNotifyUI& msg);

    void FillLists(int currentCode, int defaultCode, const CDuiString& currentText);
    void ShowCurrentFunction(int code);
    void SelectItemValue(const CDuiString& name);
    void ApplySelection();
    // Binds the chosen macro to the panel key; false when refused (nothing changed).
    bool AssignMacro();
    // Whether macro (group, macro) of the library is held in the current slot's keyboard memory,
    // with its use count.
    bool FindMemMacro(int group, int macro, int& useCount) const;
    void OnHandKBSetClick(const CDuiString& name);
    void OnHandleKBSetItemSel(const CDuiString& name);

    // The device-memory notice in place of the macro lists, or the lists again.
    void ShowOverflow(bool overflow);

private:
    // ---- What the page planted, and the panel's own state.
    std::vector<ProfileRecord>* ProfileList = nullptr;
    std::vector<CDuiString>* SlotProfileKeys = nullptr;
    const int* CurrentSlot = nullptr;
    // 1 while the page or the panel selects a profile item itself.
    int ProfileListGuard = 0;
    int DefaultCode = 0;
    CDuiString DefaultText;
    CDuiString PanelKey;
    CKBConfig* Model = nullptr;
    CMacroStore* MacroStore = nullptr;
    const KeyNameTable* KeyNames = nullptr;
    // The panel key's macro binding on the edited layer; empty when none.
    CDuiString GroupGuid;
    CDuiString MacroGuid;
    int MacroBound = 0;
    // Library indexes of the macro the panel key is bound to, or of the last one bound here.
    int SelectedGroupIndex = 0;
    int SelectedMacro = 0;
    int ProfileMode = 0;
    // Set while the panel selects the bound macro itself: the next "itemselect" is its own.
    int MacroItemGuard = 0;
    int PendingCode = 0;
    CDuiString PendingText;
    CPaintManagerUI* Pm = nullptr;
    HWND Owner = nullptr;
    CDuiString PageEditedControl;
    std::vector<CDuiString> SelectedItems;
    // The page's text of an id (message texts, function labels); the id when it has none.
    std::function<CDuiString(const CDuiString&)> Text;
    // The keyboard is linked over Bluetooth LE: macros cannot be bound.
    std::function<bool()> OverBle;
    std::function<void()> KeyApplied;
    std::function<void(const CDuiString&)> Tell;

    bool FnLayer() const { return Model && Model->EditsFnLayer(); }
    bool ValidSlot() const;
    KBKeyMap* SlotMap();
    KBKeyMap* ResetMap();
    // Takes the panel key's binding and codes of the edited layer; false (and the window's
    // message) when the slot's map lacks the key.
    bool TakeKeyState(int& currentCode, CDuiString& currentText);
    void ShowKeyMissing();
    // Index of the selected option of "KBSet", -1 when none.
    int SelectedTab() const;
    COptionUI* TabOption(int index) const;
    // Releases the key layer's hold on its device macro slot; hides the "MacroUsed" mark of the
    // selected macro's item when hideMark and the slot was freed.
    void ReleaseMemMacro(KBKeyRecord& key, bool hideMark);
    void SetMacroUsedMark(int macroIndex, bool shown);
    void RefreshMacroButtons();
    // The reason macros cannot be bound over Bluetooth LE, shown while the link is so.
    void ShowWhyNoMacros();
    void RebuildMacroList();
    void SetFunctionTexts();
    CControlUI* FindItemByCode(int code) const;
    template <typename T = CControlUI>
    T* Find(const wchar_t* name) const;
    template <typename T = CControlUI>
    T* Find(const CDuiString& name) const {
        return Find<T>(name.GetData());
    }
};

class CListUI;
// Refills the panel's profile list, one "KBSelProfileListElement.xml" row per profile (its
// name; the delete button only for profiles no slot shows). The page rebuilds it after adding
// or deleting a profile, the panel whenever it opens.
void FillProfileRows(CPaintManagerUI* pm, CListUI* list, const std::vector<ProfileRecord>& profiles);
