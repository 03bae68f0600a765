#include "mouse/page/MousePage.h"

void CMousePage::Notify(TNotifyUI&) {}
void CMousePage::LoadPositionFiles(const CDuiString&) {}
CDuiString CMousePage::GetText(const CDuiString& id) const {
    return id;
}
void CMousePage::StartApplyThread(int) {}
void CMousePage::ResolveMacroBindings(CMacroStore*) {}
void CMousePage::ShowKeyTexts() {}
void CMousePage::ShowKeyMarkers(const CDuiString&) {}
