#include "mouse/page/MousePage.h"

void CMousePage::PublishReaderSnapshot() {
    m_snapshot.Publish(MakeMouseReaderSnapshot(Model, CurrentProfile, ConfigLoaded != 0));
}

// The page's dispatcher fills this.
void CMousePage::Notify(TNotifyUI&) {}

// The page's position files are placed here.
std::vector<CDuiString> CMousePage::LoadPositionFiles(const CDuiString&) {
    return {};
}

void CMousePage::LoadConfig(CMacroStore* store) {
    if (store) MacroStore = store;
    // Reading the device's files into the model comes with the page.
    CurrentProfile = CMouseConfig::ClampProfile(Model.curporfile);
    PublishReaderSnapshot();
}

// Saving the configuration file and posting 2047 come with the page.
void CMousePage::SaveAndNotify() {}

// The apply worker comes with the page.
void CMousePage::StartApplyThread(int) {}

void CMousePage::ResolveMacroBindings(CMacroStore* store) {
    if (store) MacroStore = store;
}

// Button texts come with the page.
void CMousePage::ShowKeyTexts() {}

// Marker looks come with the page.
void CMousePage::ShowKeyMarkers(const CDuiString&) {}

CDuiString CMousePage::DpiGearText(int gear) const {
    const auto it = Model.GearTable.labels.find(gear);
    return it == Model.GearTable.labels.end() ? CDuiString() : it->second;
}

void CMousePage::RefreshDpiPanel() {
    // Showing the stages comes with the page; a new chip may have changed the model.
    PublishReaderSnapshot();
}

// The lighting panel comes with the page.
void CMousePage::RefreshLedPanel() {}

// Showing the stage as current comes with the page.
void CMousePage::SelectDpiStage(int) {}

void CMousePage::SelectLedMode(int mode) {
    if (mode < 0 || mode >= kMouseLedModes) return;
    CurrentLedMode = mode;
    RefreshLedPanel();
}

void CMousePage::SelectProfile(int profile) {
    CurrentProfile = CMouseConfig::ClampProfile(profile);
    // Refreshing every panel comes with the page.
    PublishReaderSnapshot();
}

// Showing the report rate comes with the page.
void CMousePage::SelectReportRate(int) {}

// The progress overlay comes with the page.
void CMousePage::ShowApplyProgress(int, int) {}

CDuiString CMousePage::GetText(const CDuiString& id) const {
    return TextOrId(Texts, id);
}
