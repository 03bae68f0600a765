#pragma once
// What the keyboard page tests set up or look at inside the page, beyond its operations and
// queries: the state a user cannot reach in one step (a busy keyboard, a slot switch pending,
// a model edited behind the page's back).
#include "keyboard/page/KBPageCtrl.h"
#include "toolkit/UITestDriver.h"

struct KBPageProbe {
    static CKBConfig& Model(CKBPageCtrl& p) { return p.m_model; }
    static std::atomic<int>& Busy(CKBPageCtrl& p) { return p.m_busy; }
    static std::atomic<int>& SlotSwitchPending(CKBPageCtrl& p) { return p.m_slotSwitchPending; }
    static std::atomic<int>& AllProfilesPending(CKBPageCtrl& p) { return p.m_allProfilesPending; }
    static std::atomic<int>& DeviceReportedSlot(CKBPageCtrl& p) { return p.m_deviceReportedSlot; }
    static int& CurrentSlot(CKBPageCtrl& p) { return p.m_currentSlot; }
    static int& CurrentLedMode(CKBPageCtrl& p) { return p.m_currentLedMode; }
    static int& PendingSlot(CKBPageCtrl& p) { return p.m_pendingSlot; }
    static int& PendingKind(CKBPageCtrl& p) { return p.m_pendingKind; }
    static int& SleepChanged(CKBPageCtrl& p) { return p.m_sleepChanged; }
    static int& SleepChangedForDevice(CKBPageCtrl& p) { return p.m_sleepChangedForDevice; }
    static int& ProfileAssigned(CKBPageCtrl& p) { return p.m_profileAssigned; }
    static int& ConfigReplaced(CKBPageCtrl& p) { return p.m_configReplaced; }
    static int& ProfileNum(CKBPageCtrl& p) { return p.m_profileNum; }
    static int& RenameActive(CKBPageCtrl& p) { return p.m_renameActive; }
    static int& WriteCount(CKBPageCtrl& p) { return p.m_writeCount; }
    static std::vector<ProfileRecord>& Profiles(CKBPageCtrl& p) { return p.m_profiles; }
    static std::vector<CDuiString>& SlotProfileKeys(CKBPageCtrl& p) { return p.m_slotProfileKeys; }
    static std::vector<CDuiString>& KeyControls(CKBPageCtrl& p) { return p.m_keyControls; }
    static std::vector<CDuiString>& MarkedKeys(CKBPageCtrl& p) { return p.m_markedKeys; }
    static std::map<CDuiString, CDuiString>& MessageTexts(CKBPageCtrl& p) { return p.m_messageTexts; }
    static std::vector<TextPair>& LanguageTexts(CKBPageCtrl& p) { return p.m_languageTexts; }
    static CDuiString& EditedControl(CKBPageCtrl& p) { return p.m_editedControl; }
    static CDuiString& EditedColourControl(CKBPageCtrl& p) { return p.m_editedColourControl; }
    static CDuiString& DevicePath(CKBPageCtrl& p) { return p.m_devicePath; }
    static CDuiString& DeviceName(CKBPageCtrl& p) { return p.m_deviceName; }
    static KeyNameTable& KeyNames(CKBPageCtrl& p) { return p.m_keyNames; }
    static CKBPageHelper& Helper(CKBPageCtrl& p) { return p.m_helper; }
    static std::shared_ptr<DeviceLink>& Link(CKBPageCtrl& p) { return p.m_link; }
    static std::array<std::uint16_t, kKBSlotCount>& DeviceStamps(CKBPageCtrl& p) {
        return p.m_deviceStamps;
    }
    static int& LastApplyFailed(CKBPageCtrl& p) { return p.m_lastApplyFailed; }
    static std::unique_ptr<CMenuWnd, CKBPageCtrl::MenuCloser>& MoreMenu(CKBPageCtrl& p) {
        return p.m_moreMenu;
    }
    // The profile list drawn again, and a delete asked for as the list's button would.
    static void FillProfileList(CKBPageCtrl& p) { p.FillProfileList(); }
    static void RebuildMemMacroLists(CKBPageCtrl& p) { p.RebuildMemMacroLists(); }
    static void DeleteProfile(CKBPageCtrl& p, int index) { p.DeleteProfile(index); }
    static std::atomic<int>& FirstApply(CKBPageCtrl& p) { return p.m_firstApply; }
    // A load as the window asks for it, waited for until the page shows the loaded model.
    static bool LoadAndWait(CKBPageCtrl& p, CMacroStore* store) {
        p.LoadProfiles(store);
        return uitest::WaitUntil([&p] { return !p.Loading(); }, 30000);
    }
};

// Stands between the page and its host and tells the test what the page reported, passing
// everything on.
class KBHostRecorder : public CKBPageHost {
public:
    // Wraps the page's host from now on; macroChanged hears every macro library change.
    void Wrap(CKBPageCtrl& page, std::function<void()> macroChanged) {
        m_inner = page.Host();
        m_macroChanged = std::move(macroChanged);
        page.SetHost(this);
    }
    bool KeyboardLinked() const override { return m_inner && m_inner->KeyboardLinked(); }
    int KeyboardLinkKind() const override { return m_inner ? m_inner->KeyboardLinkKind() : 1; }
    bool KeyboardLinkTimerArmed() const override {
        return m_inner && m_inner->KeyboardLinkTimerArmed();
    }
    void ArmKeyboardLinkTimer() override {
        if (m_inner) m_inner->ArmKeyboardLinkTimer();
    }
    void DisarmKeyboardLinkTimer() override {
        if (m_inner) m_inner->DisarmKeyboardLinkTimer();
    }
    void MacroLibraryChanged() override {
        if (m_macroChanged) m_macroChanged();
        if (m_inner) m_inner->MacroLibraryChanged();
    }
    void MacroGroupsImported() override {
        if (m_inner) m_inner->MacroGroupsImported();
    }
    void TellUser(const CDuiString& title, const CDuiString& text) override {
        if (m_inner) m_inner->TellUser(title, text);
    }

private:
    CKBPageHost* m_inner = nullptr;
    std::function<void()> m_macroChanged;
};
