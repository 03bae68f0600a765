// The keyboard page's "More" menu (import, export, export of the current profile, reset of the
// current slot, key-matrix import) and the page's small buttons. Every command that replaces
// settings ends with four new profile stamps and a full apply, so the keyboard gets them.
#include <filesystem>
#include <set>
#include <system_error>

#include "keyboard/page/KBPageCtrl.h"
#include "macro/MacroStore.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "toolkit/UIlib.h"
#include "ui/FileExchange.h"
#include "ui/MsgWnd.h"
#include "ui/UiMessages.h"

namespace {

const wchar_t* const kMenuSkin = L"KB_exmenu.xml";
const wchar_t* const kMatrixPattern = L"*.ini";

// A settings value the keyboard can use as a time: a positive decimal number and nothing else.
bool IsTimeValue(const std::string& text, int& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) return false;
    for (std::size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return false;
    value = TextToInt(text);
    return value > 0;
}

// How many positions of a matrix file name a key of this keyboard, as the model reads the
// file. The file is read from a scratch folder of its own, so nothing of the keyboard's folder
// changes before the file is known to be good. -1: the file could not be staged.
int KnownMatrixKeys(const std::string& bytes, const KBKeyMap& keyTemplate) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path probe = fs::temp_directory_path(ec) /
                           ("talq-matrix-" + DuiToUtf8(CMacroStore::NewGuidString()));
    if (ec || !fs::create_directories(probe / "Config", ec)) return -1;
    int known = -1;
    if (WriteFileAtomic((probe / "Config" / "KBconfig.ini").string(), bytes)) {
        std::set<int> codes;
        for (const auto& [name, key] : keyTemplate) codes.insert(key.ownCode);
        CKBConfig reader;
        reader.LoadMatrixIni(Utf8ToDui(probe.string()));
        known = 0;
        for (const auto& [pos, code] : reader.KBMatrixMap)
            if (code != 0 && codes.count(code)) ++known;
    }
    fs::remove_all(probe, ec);
    return known;
}

}  // namespace

void CKBPageCtrl::MenuCloser::operator()(CMenuWnd* menu) const {
    delete menu;
}

// ---- the menu

void CKBPageCtrl::OpenMoreMenu(CControlUI* button) {
    if (!button || !m_pm) return;
    m_moreMenu.reset();
    const RECT rc = button->GetPos();
    POINT pt{rc.left, rc.top};
    ::ClientToScreen(m_hwnd, &pt);
    // Opens above the button and to its left: the button sits at the page's right edge.
    m_moreMenu.reset(CMenuWnd::CreateMenu(nullptr, kMenuSkin, pt, m_pm, nullptr,
                                        eMenuAlignment_Right | eMenuAlignment_Bottom));
}

void CKBPageCtrl::OnMenuCommand(TNotifyUI& msg) {
    if (!msg.wParam) return;
    const CDuiString item(reinterpret_cast<const wchar_t*>(msg.wParam));
    if (item == L"Import") {
        ImportConfig();
    } else if (item == L"Export") {
        m_helper.ExportAllProfiles(m_hwnd);
    } else if (item == L"ExportCur") {
        m_model.curporfile = m_currentSlot;
        m_helper.ExportCurrentProfile(m_hwnd);
    } else if (item == L"Reset") {
        // The slot's keys and lighting go for good: asked first.
        if (Confirm(GetText(L"ResetSlotAsk"), L"AskReset")) ResetCurrentSlot();
    } else if (item == L"ImportMatrix") {
        ImportKeyMatrix();
    }
}

// ---- import, reset

bool CKBPageCtrl::Confirm(const CDuiString& question, const wchar_t* confirmId) {
    return ShowMessageBoxModal(m_hwnd, GetText(L"Tip"), question, 1, GetText(confirmId),
                               GetText(L"MessageCancel")) == 1;
}

CDuiString CKBPageCtrl::SlotProfilePath(int slot) const {
    // The path comes from the profile's number, never from the slot's key text itself.
    const int index = SlotProfileIndex(slot);
    return index < 0 ? CDuiString() : ProfileFilePath(index);
}

void CKBPageCtrl::RenewProfileStamps() {
    for (int s = 0; s < kKBSlotCount; ++s)
        if (!m_model.StoreProfileStamp(m_devicePath, s, NewProfileStamp()))
            TALQ_LOG(LogCat::Files, "keyboard: the feature file did not take the stamp of slot " << s);
}

void CKBPageCtrl::ImportConfig() {
    nlohmann::json doc;
    CDuiString file;
    if (!m_helper.ImportConfigFile(m_hwnd, doc, &file)) return;
    if (FindSingleProfile(doc) == doc.end()) {
        m_helper.ShowImportFailure(m_hwnd, file, KBImportStatus::NoSingleProfile);
        return;
    }
    // The importers read the whole document before they change the model or the library, so a
    // document that stops halfway leaves both as they were.
    const KBImportResult result = m_model.ImportDocument(doc, m_currentSlot);
    if (!result.ok()) {
        m_helper.ShowImportFailure(m_hwnd, file, result.status);
        return;
    }
    ShowApplyProgress(1, 1);
    CDuiString unsaved;
    auto save = [this, &unsaved](int slot) {
        const CDuiString path = SlotProfilePath(slot);
        if (path.IsEmpty()) return;
        m_model.saveOverride = true;
        m_model.overrideSlot = slot;
        if (!m_model.SaveProfileFile(path)) unsaved = path;
        m_model.saveOverride = false;
    };
    if (result.single) {
        save(m_currentSlot);
    } else {
        for (int s = 0; s < kKBPageSlotCount; ++s) save(s);
    }
    if (unsaved.IsEmpty())
        ShowExchangeNotice(m_hwnd, kNoticeImported, file);
    else
        ShowExchangeFailure(m_hwnd, kSaveFailed, unsaved, ExchangeReason::Unwritable);
    if (m_host) m_host->MacroGroupsImported();
    // The rest works on the model loaded from the files just written.
    auto loaded = [this] {
        UpdateMacroBindKeys();
        if (m_macroStore) m_macroStore->RebuildMacroJson();
        TellMacroLibraryChanged();
        RenewProfileStamps();
        m_configReplaced = 1;
        StartApplyThread(1);
    };
    LoadProfiles(m_macroStore);
    if (!HoldWhileLoading(loaded)) loaded();
}

void CKBPageCtrl::LoadResetSleepTimes() {
    // The factory's times come from the program's own settings file; the user's take them.
    const std::string settings = userfiles::SettingsFile();
    const std::string factory = userfiles::FactorySettingsFile();
    const std::string sleep = IniReadString(factory, "Reset", "SleepTime", "", 260);
    int value = 0;
    // A factory file without a usable time keeps the one the keyboard has: 0 would be sent.
    if (IsTimeValue(sleep, value)) {
        m_model.SleepTime = value;
        if (!IniWriteString(settings, "Set", "SleepTime", sleep))
            ShowChangeNotSaved(m_hwnd, Utf8ToDui(settings));
    } else {
        TALQ_LOG(LogCat::Files,
                 "keyboard reset: no usable [Reset] SleepTime, keeping " << m_model.SleepTime);
    }
    if (IsTimeValue(IniReadString(factory, "Reset", "PDTime", "", 260), value))
        m_model.PDTime = value;
}

void CKBPageCtrl::ResetCurrentSlot() {
    const int slot = m_currentSlot;
    KBLedMode* lighting = m_model.LightingOf(slot);
    if (!CKBConfig::IsValidSlot(slot) || !lighting) return;
    m_model.slotKeyMaps[slot] = m_model.resetKeyMaps[slot];
    CopyLedModeBlock(lighting, &m_model.resetLighting[static_cast<size_t>(slot) * kKBLedModeCount]);
    m_model.curporfile = slot;
    const CDuiString path = SlotProfilePath(slot);
    if (!path.IsEmpty() && !m_model.SaveProfileFile(path))
        ShowExchangeFailure(m_hwnd, kSaveFailed, path, ExchangeReason::Unwritable);
    else
        ShowExchangeNotice(m_hwnd, kNoticeReset);
    // The rest works on the model loaded from the file just written.
    auto loaded = [this] {
        UpdateMacroBindKeys();
        if (m_macroStore) m_macroStore->RebuildMacroJson();
        if (m_host) m_host->MacroLibraryChanged();
        RenewProfileStamps();
        LoadResetSleepTimes();
        m_configReplaced = 1;
        StartApplyThread(1);
    };
    LoadProfiles(m_macroStore);
    if (!HoldWhileLoading(loaded)) loaded();
}

// ---- key matrix

bool CKBPageCtrl::ImportKeyMatrix() {
    const std::vector<CDuiString> chosen =
        GetSystemDialogs()->OpenFile(m_hwnd, GetText(L"FilterMatrix"), kMatrixPattern, false);
    if (chosen.size() != 1) return false;
    // The message names the file and the reason.
    auto refuse = [this, &chosen](const wchar_t* textId) {
        ShowFileFailure(m_hwnd, kImportFailed, chosen[0], GetText(textId));
        return false;
    };
    const std::optional<std::string> bytes = ReadFileBytes(KBFilePath(chosen[0]));
    if (!bytes) return refuse(L"MatrixImportErr");
    const int known = KnownMatrixKeys(*bytes, m_model.KBKeyTemplate);
    if (known < 0) return refuse(L"MatrixCopyErr");
    if (known == 0) return refuse(L"MatrixImportErr");

    // The matrix in use is kept aside first; without that copy it is not replaced.
    const std::string matrix = KBDeviceFile(m_devicePath, "Config/KBConfig.ini");
    const std::string backup = KBDeviceFile(m_devicePath, "Config/KBConfig_back.ini");
    if (std::filesystem::exists(matrix)) {
        const std::optional<std::string> current = ReadFileBytes(matrix);
        if (!current || !WriteFileAtomic(backup, *current)) return refuse(L"MatrixCopyErr");
    }
    if (!WriteFileAtomic(matrix, *bytes)) return refuse(L"MatrixCopyErr");

    m_model.LoadMatrixIni(m_devicePath);
    m_model.RefreshMatrixPositions(0);
    m_model.RefreshMatrixPositions(1);
    for (ProfileRecord& profile : m_profiles)
        for (auto& [name, key] : profile.keys) key.matrixPos = m_model.GetMatrixPosByCode(key.ownCode);
    PublishReaderSnapshot();
    // The keys sit elsewhere now: the slot is pushed whatever the keyboard's stamp says.
    if (CKBConfig::IsValidSlot(m_currentSlot)) m_model.storedStamps[m_currentSlot] = 0;
    ShowExchangeNotice(m_hwnd, kNoticeImported, chosen[0]);
    m_configReplaced = 1;
    StartApplyThread(1);
    return true;
}
