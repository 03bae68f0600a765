#include "keyboard/page/KBPageCtrl.h"

void CKBPageCtrl::Notify(TNotifyUI&) {}
void CKBPageCtrl::LoadLanguageTexts() {}
void CKBPageCtrl::LoadPositionFiles(const CDuiString&) {}
CDuiString CKBPageCtrl::GetText(const CDuiString& id) const {
    return id;
}
void CKBPageCtrl::SaveCurrentProfile() {}
void CKBPageCtrl::StartApplyThread(int) {}
void CKBPageCtrl::ResolveMacroBindings(CMacroStore*) {}
void CKBPageCtrl::MarkChangedKeys() {}
void CKBPageCtrl::RefreshScrollKeys() {}
void CKBPageCtrl::RefreshKeyPage() {}
