// The keyboard page's start: its texts, its position files, loading a keyboard's configuration
// (device status, model files, user profiles and the slots' copies of them), reloading after a
// reset and the factory reset the keyboard reports.

#include <filesystem>
#include <thread>

#include "device/DeviceRequest.h"
#include "device/DeviceLink.h"
#include "keyboard/page/KBPageCtrl.h"
#include "macro/MacroStore.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "toolkit/UIlib.h"
#include "ui/ControlAttributes.h"
#include "ui/MsgWnd.h"
#include "ui/UiMessages.h"

namespace {

// The page's own message texts, by language id.
const wchar_t* const kMessageIds[] = {
    L"Json Warn",
    L"Tip",
    L"MessageOK",
    L"MessageCancel",
    L"NoDevice",
    L"WireLessUnconnectTip",
    L"WireLessUnconnectTip1",
    L"WireLessUnconnectTip2",
    L"WireLessUnconnectTip3",
};

// A sheet the key buttons' position file names for changed keys; empty when it names none or
// a name that would not stay one image name.
CDuiString KeySheet(const nlohmann::json& doc, const char* member) {
    const auto info = doc.find("Containerinfo");
    if (info == doc.end() || !info->is_object()) return CDuiString();
    const auto it = info->find(member);
    if (it == info->end() || !it->is_string()) return CDuiString();
    const std::string name = it->get<std::string>();
    if (name.find_first_of("'\"") != std::string::npos) return CDuiString();
    return Utf8ToDui(name);
}

std::string SettingsFile() {
    return userfiles::SettingsFile();
}

}  // namespace

CDuiString KBProfileKey(int n) {
    CDuiString key;
    key.Format(L"Profile%d", n);
    return key;
}

void CopyLedModeBlock(KBLedMode* destination, const KBLedMode* source) {
    if (!destination || !source) return;
    for (int m = 0; m < kKBLedModeCount; ++m) destination[m] = source[m];
}

void CKBPageCtrl::LoadLanguageTexts() {
    for (const TextPair& pair : m_languageTexts) {
        for (const wchar_t* id : kMessageIds)
            if (pair.id.CompareNoCase(id) == 0) m_messageTexts[id] = pair.text;
        if (pair.id.CompareNoCase(L"Error") == 0) m_helper.ErrorText = pair.text;
        if (pair.id.CompareNoCase(L"ImportErr") == 0) m_helper.ImportErrText = pair.text;
    }
    m_helper.MessageOKText = m_messageTexts[L"MessageOK"];
    m_helper.MessageCancelText = m_messageTexts[L"MessageCancel"];
}

void CKBPageCtrl::LoadPositionFiles(const CDuiString& positionFolder) {
    const struct {
        CDuiString path;
        bool keys;  // the key buttons' file
        bool skin;  // shared by every keyboard of the skin
    } files[] = {
        {positionFolder + L"/Position/KBMain.json", false, false},
        {positionFolder + L"/Position/KBKey.json", true, false},
        {positionFolder + L"/Position/KBlight.json", false, false},
        {m_skinFolder + L"/KeyboardVorn/KBKeySel.json", false, true},
        {m_skinFolder + L"/KeyboardVorn/KBSmallKey.json", false, true},
    };
    // The list names what the files placed for the keyboard shown now.
    m_placedControls.clear();
    m_changedKeySheet.Empty();
    m_changedDownKeySheet.Empty();
    for (const auto& f : files) {
        bool opened = false;
        const nlohmann::json doc = ReadLayoutFile(KBFilePath(f.path), &opened);
        if (!opened) {
            if (m_reportPositionFile) {
                m_reportPositionFile(f.path, f.skin);
            } else if (f.skin) {
                ShowMessageBoxModal(m_hwnd, GetText(L"Tip"), GetText(L"Json Warn"), 0,
                                    GetText(L"MessageOK"), CDuiString());
            } else {
                ShowMessageBox(m_hwnd, GetText(L"Tip"), GetText(L"Json Warn"), CDuiString(),
                               GetText(L"MessageOK"));
            }
            continue;
        }
        LayoutContainer container;
        ParseLayout(container, doc);
        if (m_pm) ApplyLayoutContainer(container, m_pm);
        std::vector<CDuiString> names = CollectLayoutControlNames(container);
        m_placedControls.insert(m_placedControls.end(), names.begin(), names.end());
        if (f.keys) {
            m_keyControls = std::move(names);
            m_changedKeySheet = KeySheet(doc, "changedimage");
            m_changedDownKeySheet = KeySheet(doc, "changeddownimage");
        }
    }
}

// What one load works on and brings back: its own copy of the model, filled from the files,
// the profiles, the slots' profile keys and the keyboard's status answer. The loader thread
// writes it, the UI thread reads it once the result was posted.
struct CKBPageCtrl::LoadRun {
    int number = 0;
    CDuiString devicePath;
    std::string settingsFile;
    CKBConfig model;
    int writeCount = kKBDefaultWriteTimes;
    std::vector<ProfileRecord> profiles;
    std::vector<CDuiString> slotProfileKeys;
    int profileNum = 0;
    int currentSlot = 0;
    bool filesUnreadable = false;
    // By cable the loader asks the keyboard's status itself.
    bool askStatus = false;
    int statusRead = 0;
    DeviceRequest status;
    std::atomic<bool> done{false};
};

// The loader threads: the current one, and any whose load was abandoned and has not ended yet.
// Joined when the page goes.
struct CKBPageCtrl::LoadWorkers {
    std::vector<std::pair<std::thread, std::shared_ptr<LoadRun>>> threads;
    ~LoadWorkers() {
        for (auto& t : threads)
            if (t.first.joinable()) t.first.join();
    }
    // Joins the threads whose loads ended.
    void Reap() {
        for (auto it = threads.begin(); it != threads.end();) {
            if (it->second->done.load()) {
                if (it->first.joinable()) it->first.join();
                it = threads.erase(it);
            } else {
                ++it;
            }
        }
    }
};

void CKBPageCtrl::LoadProfiles(CMacroStore* store) {
    if (store) m_macroStore = store;
    // A load asked for while one runs follows it, as every other request does.
    if (HoldWhileLoading([this] { LoadProfiles(nullptr); })) return;
    m_loading = true;
    // An apply that runs has copies of the model and posts what it changes into it: the files
    // are read once it has ended, so that nothing of it is lost in the swap.
    if (m_applyRunning) {
        m_loadAfterApply = true;
        return;
    }
    StartLoad();
}

void CKBPageCtrl::StartLoad() {
    auto run = std::make_shared<LoadRun>();
    run->number = ++m_loadNumber;
    run->devicePath = m_devicePath;
    run->settingsFile = SettingsFile();
    run->model = m_model;
    run->model.macroStore = nullptr;
    // The keyboard's status: link, and the lift-off value it keeps. While a link query holds
    // the link the load leaves it alone.
    if (!m_busy && m_link) {
        DeviceRequest status;
        status.opcode = kOpBleLink;
        if (m_link->OverBle()) {
            // Over Bluetooth LE the answer comes through the bridge: the question goes from the
            // link's own thread. The apply that follows waits for it (it drains the link first).
            m_link->Post([status](DeviceLink& link) mutable { link.Read(status); });
        } else {
            run->askStatus = true;
            run->status = status;
        }
    }
    if (!m_loaders) m_loaders = std::make_shared<LoadWorkers>();
    m_loaders->Reap();
    std::shared_ptr<DeviceLink> link = run->askStatus ? m_link : nullptr;
    std::function<void()> hook = m_loadHook;
    std::shared_ptr<bool> alive = m_alive;
    std::thread thread([this, run, link, hook = std::move(hook), alive] {
        // The question goes before the files are read, as the keyboard hears it first.
        if (link) run->statusRead = link->Read(run->status);
        ReadKeyboardFiles(*run);
        if (hook) hook();
        PostUiTask([this, run, alive] {
            run->done = true;
            if (*alive) FinishLoad(*run);
        });
    });
    m_loaders->threads.emplace_back(std::move(thread), run);
}

void CKBPageCtrl::FinishLoad(LoadRun& run) {
    // Abandoned (the keyboard went) or overtaken: the result goes unused.
    if (!m_loading || run.number != m_loadNumber) return;
    if (m_loaders) m_loaders->Reap();
    m_model = std::move(run.model);
    m_model.macroStore = m_macroStore;
    if (run.askStatus && m_link) {
        m_link->SetRadioUp(run.status.linkState);
        m_model.liftOffValue = run.statusRead ? run.status.chipIndex : 0;
    }
    m_writeCount = run.writeCount;
    m_featureFilePath = run.devicePath + L"/Config/DeviceFeature.ini";
    m_loadedPath = run.devicePath;
    m_filesUnreadable = run.filesUnreadable;
    m_profileNum = run.profileNum;
    m_profiles = std::move(run.profiles);
    m_slotProfileKeys = std::move(run.slotProfileKeys);
    m_currentSlot = run.currentSlot;
    m_currentLedMode = m_model.SelectedMode(m_currentSlot);
    m_refreshing = true;

    // The page shows the new model in turns of the event loop, so that no turn stops the
    // window for long; the page still loads meanwhile: what comes is held. Each turn handles
    // the notifications its own changes of the controls make, as the page always has.
    RefreshStep([this] {
        RefreshKeyTexts();
        ResolveMacroBindings(m_macroStore);
        RebuildMemMacroLists();
        RefreshSlotTexts();
        RefreshScrollKeys();
        MarkChangedKeys();
        PublishReaderSnapshot();
    });
    Later([this] {
        RefreshStep([this] {
            ShowLedModes();
            RefreshLedPanel();
            RefreshFnButtons();
            RefreshKeyPage();
            PublishReaderSnapshot();
        });
        // What was held goes on in a turn of its own (a push it starts copies the model).
        Later([this] {
            m_refreshing = false;
            m_loading = false;
            RunHeld();
        });
    });
}

void CKBPageCtrl::RefreshStep(const std::function<void()>& step) {
    m_inRefresh = true;
    step();
    m_inRefresh = false;
}

bool CKBPageCtrl::HoldWhileLoading(std::function<void()> fn) {
    // What a refresh turn itself causes goes on at once, as it did before the page loaded.
    if (!m_loading || m_inRefresh) return false;
    m_held.push_back(std::move(fn));
    return true;
}

void CKBPageCtrl::RunHeld() {
    // A held request may start a load again, or an apply: the rest then waits for that one to
    // end (an apply asked for while another runs would be refused), and goes on from there.
    while (!m_loading && !m_applyRunning && !m_held.empty()) {
        std::function<void()> fn = std::move(m_held.front());
        m_held.pop_front();
        fn();
    }
}

void CKBPageCtrl::AbandonLoad() {
    if (!m_loading) return;
    // Past the swap the model is whole and the page goes on showing it; only what was held
    // goes.
    if (m_refreshing) {
        m_held.clear();
        return;
    }
    ++m_loadNumber;
    m_loading = false;
    m_loadAfterApply = false;
    m_held.clear();
}

bool CKBPageCtrl::HoldNotification(const TNotifyUI& msg) {
    if (!m_loading || m_inRefresh || m_skinReloading) return false;
    const CDuiString& type = msg.sType;
    // Hovering, focus, scrolling and the preview's timer change nothing: they go on.
    if (type == DUI_MSGTYPE_MOUSEENTER || type == DUI_MSGTYPE_MOUSELEAVE ||
        type == DUI_MSGTYPE_TIMER || type == DUI_MSGTYPE_SCROLL || type == DUI_MSGTYPE_SETFOCUS)
        return false;
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    HoldWhileLoading([this, held = TNotifyUI(msg), name]() mutable {
        // A list the swap or an earlier request filled again has new rows: a notification of
        // a row that is gone has nothing left to act on.
        if (held.pSender && !IsControlOnPage(held.pSender, name)) return;
        Notify(held);
    });
    return true;
}

bool CKBPageCtrl::IsControlOnPage(const CControlUI* control, const CDuiString& name) const {
    if (!m_pm || !m_pm->GetRoot()) return false;
    std::vector<CControlUI*> todo{m_pm->GetRoot()};
    while (!todo.empty()) {
        CControlUI* c = todo.back();
        todo.pop_back();
        if (c == control) return c->GetName() == name;
        if (auto* box = static_cast<CContainerUI*>(c->GetInterface(L"Container")))
            for (int i = 0; i < box->GetCount(); ++i) todo.push_back(box->GetItemAt(i));
    }
    return false;
}

void CKBPageCtrl::ReadKeyboardFiles(LoadRun& run) {
    CKBConfig& model = run.model;
    const CDuiString& folder = run.devicePath;
    std::error_code ec;
    run.filesUnreadable = !std::filesystem::is_directory(DuiToUtf8(folder + L"/Config"), ec);
    if (run.filesUnreadable)
        TALQ_LOG(LogCat::Files,
                 DuiToUtf8(folder) << "/Config: not a folder, the keyboard's files cannot be read");
    // The feature file is read over every link: its stamps decide below whether new ones are
    // made, and stamps never read would be taken for a keyboard never applied.
    model.LoadDeviceFeature(folder);
    run.writeCount = model.WriteTimes;

    model.LoadMatrixIni(folder);
    model.InitKeyTemplate();
    model.LoadConfigFile(folder, 1);
    model.LoadConfigFile(folder, 0);
    model.RefreshMatrixPositions(0);
    model.RefreshMatrixPositions(1);

    // The user profiles, each read from its file.
    const KBProfileSection section = ReadProfileSection(folder);
    run.profileNum = section.profileNum;
    for (int n = 0; n < run.profileNum; ++n) {
        ProfileRecord record;
        record.key = KBProfileKey(n);
        record.name = section.names[n];
        model.LoadProfileFile(folder + L"/Config/" + record.key + L".json");
        record.curporfile = model.workCurporfile;
        CopyLedModeBlock(record.lighting.data(), model.workLighting.data());
        record.keys = model.workKeyMap;
        for (auto& [name, key] : record.keys) key.matrixPos = model.GetMatrixPosByCode(key.ownCode);
        run.profiles.push_back(std::move(record));
    }

    // Each slot shows a copy of its profile. A key that names no profile shows profile 0 and
    // from now on names it, so the slot's saves go to the profile it shows; without profiles
    // the slot keeps what the configuration file gave it.
    for (int s = 0; s < kKBPageSlotCount; ++s) {
        run.slotProfileKeys.push_back(section.applied[s]);
        const int n = section.AppliedProfile(s);
        if (n < 0) continue;
        ProfileRecord& profile = run.profiles[n];
        if (run.slotProfileKeys[s] != profile.key) {
            TALQ_LOG(LogCat::Files, "keyboard slot " << s << ": \"" << DuiToUtf8(run.slotProfileKeys[s])
                                                     << "\" names no profile, showing "
                                                     << DuiToUtf8(profile.key));
            run.slotProfileKeys[s] = profile.key;
        }
        profile.inUse = 1;
        model.slotKeyMaps[s] = profile.keys;
        CopyLedModeBlock(model.LightingOf(s), profile.lighting.data());
    }
    run.currentSlot = model.curporfile = section.curProfile;
    model.SleepTime = TextToInt(IniReadString(run.settingsFile, "Set", "SleepTime", "", 260));

    // A keyboard never applied gets stamps of its own.
    model.EnsureProfileStamps(folder);
}

void CKBPageCtrl::ReloadConfig() {
    m_model.LoadMatrixIni(m_devicePath);
    m_model.InitKeyTemplate();
    m_model.LoadConfigFile(m_devicePath, 1);
    m_model.LoadConfigFile(m_devicePath, 0);
    // The page's slot stays current; the model's follows it.
    m_model.curporfile = m_currentSlot;
    RefreshKeyTexts();
    m_model.RefreshMatrixPositions(0);
    ResolveMacroBindings(m_macroStore);
    RebuildMemMacroLists();
    m_model.LoadLighting(m_devicePath + L"/Config/KBconfig.json");
    m_currentLedMode = m_model.SelectedMode(m_currentSlot);
    m_slotTextGuard = 1;
    RefreshSlotTexts();
    m_slotTextGuard = 0;
    MarkChangedKeys();
    RefreshLedPanel();
    RefreshFnButtons();
    RefreshKeyPage();
    PublishReaderSnapshot();
}

void CKBPageCtrl::ResetConfig() {
    if (HoldWhileLoading([this] { ResetConfig(); })) return;
    // The copy also marks every stamp as different from the keyboard's (255); when the
    // factory file is missing the stamps are marked all the same, so the next apply pushes.
    if (!m_model.RestoreFactoryConfig(m_devicePath))
        for (int s = 0; s < kKBSlotCount; ++s) m_model.StoreProfileStamp(m_devicePath, s, 255);
    ReloadConfig();
    UpdateMacroBindKeys();
    if (m_macroStore) m_macroStore->RebuildMacroJson();
    if (m_host) m_host->MacroLibraryChanged();

    LoadResetSleepTimes();
    PublishReaderSnapshot();
}
