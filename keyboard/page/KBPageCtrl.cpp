#include "keyboard/page/KBPageCtrl.h"

CKBPageCtrl::CKBPageCtrl() {
    Helper.Model = &Model;
    // Readers find a snapshot from the start: no keys, slot 0, mode 0.
    PublishReaderSnapshot();
}

CKBPageCtrl::~CKBPageCtrl() = default;

void CKBPageCtrl::PublishReaderSnapshot() {
    m_snapshot.Publish(MakeKBReaderSnapshot(Model, CurrentSlot, CurrentLedMode));
}

void CKBPageCtrl::SelectLedMode(int mode) {
    if (mode < 0 || mode >= kKBLedModeCount) return;
    CurrentLedMode = mode;
    RefreshLedPanel();
    PublishReaderSnapshot();
}

CDuiString CKBPageCtrl::GetText(const CDuiString& id) const {
    for (const auto& [key, text] : MessageTexts)
        if (key.CompareNoCase(id.GetData()) == 0) return text;
    return TextOrId(LanguageTexts, id);
}
