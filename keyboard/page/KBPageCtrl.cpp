#include "keyboard/page/KBPageCtrl.h"

CKBPageCtrl::CKBPageCtrl() {
    // Readers find a snapshot from the start: no keys, slot 0, mode 0.
    PublishReaderSnapshot();
}

void CKBPageCtrl::PublishReaderSnapshot() {
    m_snapshot.Publish(MakeKBReaderSnapshot(Model, CurrentSlot, CurrentLedMode));
}

// The page's dispatcher fills this.
void CKBPageCtrl::Notify(TNotifyUI& msg) {
    NotifyLighting(msg);
}

// The language loader fills this.
void CKBPageCtrl::LoadLanguageTexts() {}

// The page's position files are placed here.
void CKBPageCtrl::LoadPositionFiles(const CDuiString&) {}

void CKBPageCtrl::LoadProfiles(CMacroStore* store) {
    if (store) MacroStore = store;
    // Loading the model from the device folder comes with the page; what it has is current.
    CurrentSlot = CKBConfig::IsValidSlot(Model.curporfile) ? Model.curporfile : 0;
    CurrentLedMode = Model.SelectedMode(CurrentSlot);
    PublishReaderSnapshot();
}

void CKBPageCtrl::ResetConfig() {
    // Copying the factory configuration and reloading come with the page.
    PublishReaderSnapshot();
}

// Saving the profile and rebuilding the bound keys come with the page.
void CKBPageCtrl::SaveAndNotify() {
    SaveCurrentProfile();
}

// Writing the current slot's profile file comes with the page.
void CKBPageCtrl::SaveCurrentProfile() {}

void CKBPageCtrl::ResolveMacroBindings(CMacroStore* store) {
    if (store) MacroStore = store;
}

// Key marks come with the page.
void CKBPageCtrl::MarkChangedKeys() {}

void CKBPageCtrl::RefreshKeyPage() {
    // Closing the panel and marking the keys come with the page; the slot may have changed.
    RefreshScrollKeys();
    PublishReaderSnapshot();
}

// The knob buttons come with the page.
void CKBPageCtrl::RefreshScrollKeys() {}

void CKBPageCtrl::SelectLedMode(int mode) {
    if (mode < 0 || mode >= kKBLedModeCount) return;
    CurrentLedMode = mode;
    RefreshLedPanel();
    PublishReaderSnapshot();
}

void CKBPageCtrl::SelectSlot(int slot) {
    if (slot < 0 || slot >= kKBPageSlotCount) return;
    Model.curporfile = CurrentSlot = slot;
    // Selecting the slot's option without notification comes with the page.
    CurrentLedMode = Model.SelectedMode(slot);
    RefreshLedPanel();
    PublishReaderSnapshot();
}

CDuiString CKBPageCtrl::GetText(const CDuiString& id) const {
    return TextOrId(LanguageTexts, id);
}
