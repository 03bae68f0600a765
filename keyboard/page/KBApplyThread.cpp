// The page's apply worker: one run of RunKeyboardApply on a thread of its own, over copies of
// the model and the macro library taken on the UI thread when it starts, so that the UI may
// edit the model meanwhile. Every control update of the run is posted to the UI thread in the
// order the run asks for it; the model changes the run made reach the page's model the same
// way. The busy flag stays set until the last of them has been carried out.
#include <algorithm>
#include <array>
#include <thread>
#include <vector>
#include <utility>

#include "device/DeviceLink.h"
#include "keyboard/page/KBPageCtrl.h"
#include "macro/MacroStore.h"
#include "platform/Log.h"
#include "toolkit/OptionHelpers.h"
#include "toolkit/UIlib.h"

namespace {

void SetVisible(CPaintManagerUI* pm, const wchar_t* name, bool shown) {
    if (!pm) return;
    if (CControlUI* c = pm->FindControl(name)) c->SetVisible(shown);
}

}  // namespace

// Lives as long as the page. Queued control updates of a page that is gone do nothing.
struct CKBPageCtrl::ApplyWorker {
    std::thread thread;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ~ApplyWorker() {
        if (thread.joinable()) thread.join();
        *alive = false;
    }
};

namespace {

// What one run works on: its request and its own copies of the model and the macro library.
struct ApplyRun {
    KBApplyState state;
    CKBConfig config;
    CMacroStore store;
    bool hasStore = false;
    CDuiString deviceFolder;
};

}  // namespace

KBApplyHooks CKBPageCtrl::UiHooks() {
    std::shared_ptr<bool> alive = m_worker->alive;
    auto post = [alive](std::function<void()> fn) {
        PostUiTask([alive, fn = std::move(fn)] {
            if (*alive) fn();
        });
    };
    KBApplyHooks h;
    h.ShowApplyProgress = [this, post](int full, int shown) {
        post([this, full, shown] { ShowApplyProgress(full, shown); });
    };
    // The run names the slot it worked on (the keyboard's at start, over Bluetooth LE the one
    // it pushed). A slot the keyboard reported since the run started is newer: the page stays
    // on it, and FinishApply tells the keyboard the page's slot when the two differ.
    const unsigned reportsAtStart = m_deviceSlotReports;
    h.SelectSlot = [this, post, reportsAtStart](int slot) {
        post([this, slot, reportsAtStart] {
            if (m_deviceSlotReports != reportsAtStart) {
                TALQ_LOG(LogCat::Apply, "keyboard slot " << slot << ": not taken, the keyboard"
                                        " reported slot " << m_currentSlot << " meanwhile");
                return;
            }
            SelectSlot(slot);
        });
    };
    h.SelectLedMode = [this, post](int mode) { post([this, mode] { SelectLedMode(mode); }); };
    h.AdoptLighting = [this, post](int slot, const KBLedBlock& block) {
        post([this, slot, block] {
            KBLedMode* own = m_model.LightingOf(slot);
            if (!own) return;
            // The run took over the mode and, in a single-colour mode, which colour is on.
            own[0].curselmode = block[0].curselmode;
            for (int m = 0; m < kKBLedModeCount; ++m)
                for (int i = 0; i < kKBLedColourCount; ++i)
                    own[m].colours[i].enabled = block[m].colours[i].enabled;
        });
    };
    // A stamp the page renewed while the run went on (an import, a reset) stays: the run's
    // stamp of that slot is the older one, and the file gets the page's back. The page's stamp
    // counts as its own only when it is neither the one the run started from nor one the run
    // stored (a reload of the feature file meanwhile may have brought one of those in).
    auto known = std::make_shared<std::array<std::vector<std::uint16_t>, kKBSlotCount>>();
    for (int s = 0; s < kKBSlotCount; ++s) (*known)[s].push_back(m_model.storedStamps[s]);
    h.StampStored = [this, post, known](int slot, std::uint16_t stamp) {
        post([this, slot, stamp, known] {
            if (slot < 0 || slot >= kKBSlotCount) return;
            auto& seen = (*known)[slot];
            if (std::find(seen.begin(), seen.end(), m_model.storedStamps[slot]) != seen.end()) {
                m_model.storedStamps[slot] = stamp;
            } else {
                m_model.StoreProfileStamp(m_devicePath, slot, m_model.storedStamps[slot]);
            }
            seen.push_back(stamp);
        });
    };
    // Posted after the run's save of the profile: the keyboard holds the new stamp, the feature
    // file gets it only when the profile it stands for is on disk.
    h.StoreRenewedStamp = [this, post, known](int slot, std::uint16_t stamp) {
        post([this, slot, stamp, known] {
            if (slot < 0 || slot >= kKBSlotCount) return;
            auto& seen = (*known)[slot];
            if (m_profileUnsaved) {
                TALQ_LOG(LogCat::Apply, "keyboard slot " << slot << ": profile not saved, stamp "
                                                         << stamp << " not stored");
            } else if (std::find(seen.begin(), seen.end(), m_model.storedStamps[slot]) !=
                       seen.end()) {
                m_model.StoreProfileStamp(m_devicePath, slot, stamp);
            }
            seen.push_back(stamp);
        });
    };
    h.MacroBindingsCleared = [this, post](const KBSlotKeyMaps& maps) {
        post([this, maps] { DropMacroBindings(maps); });
    };
    h.RebuildMemMacroLists = [this, post] { post([this] { RebuildMemMacroLists(); }); };
    h.SaveCurrentProfile = [this, post] { post([this] { SaveCurrentProfile(); }); };
    h.MarkChangedKeys = [this, post] { post([this] { MarkChangedKeys(); }); };
    h.RefreshScrollKeys = [this, post] { post([this] { RefreshScrollKeys(); }); };
    h.ShowLedModeItem = [this, post](int mode) {
        post([this, mode] {
            auto* list = m_pm ? dynamic_cast<CListUI*>(m_pm->FindControl(L"btn_KBLed_LedMode")) : nullptr;
            if (!list) return;
            ++m_ledListGuard;
            list->SelectItem(mode, false, false);
            --m_ledListGuard;
        });
    };
    h.ArmLinkTimer = [this, post] {
        post([this] {
            if (OverBle() || !m_host || m_host->KeyboardLinkTimerArmed()) return;
            m_host->ArmKeyboardLinkTimer();
        });
    };
    return h;
}

bool CKBPageCtrl::OverBle() const {
    return m_link && m_link->OverBle();
}

void CKBPageCtrl::StartApplyThread(int mode) {
    // The model is not whole until the load's swap: the apply waits for it.
    if (HoldWhileLoading([this, mode] { StartApplyThread(mode); })) return;
    if (!OverBle()) {
        if (m_host) m_host->DisarmKeyboardLinkTimer();
    }
    if (m_applyRunning) {
        // A full apply asked for meanwhile (slot switch, import, reset, bound macro) runs when
        // this one ends; its flags wait in the page.
        if (mode == 1) {
            Keep(KeptChange::Full, m_currentSlot);
            if (m_allProfilesPending) m_deferredAllProfiles = 1;
            if (m_deviceReportedSlot) m_deferredReportedSlot = 1;
        }
        return;
    }
    if (m_busy) return;  // a link query is reading
    if (!m_link) return;
    if (m_filesUnreadable) {
        // Made of defaults, the model would replace what the keyboard keeps: the requests this
        // run would have answered go unanswered.
        TALQ_LOG(LogCat::Apply, "keyboard push: not sent, the keyboard's files cannot be read");
        m_firstApply = 0;
        m_slotSwitchPending = 0;
        m_allProfilesPending = 0;
        m_deviceReportedSlot = 0;
        m_profileAssigned = 0;
        m_configReplaced = 0;
        m_kept.clear();
        return;
    }
    m_busy = 1;
    m_applyRunning = true;
    if (!m_worker) m_worker = std::make_shared<ApplyWorker>();
    if (m_worker->thread.joinable()) m_worker->thread.join();

    auto run = std::make_shared<ApplyRun>();
    KBApplyState& s = run->state;
    s.applyMode = mode == 1 ? 1 : 0;
    s.linkKind = m_host ? m_host->KeyboardLinkKind() : 1;
    s.pendingType = m_pendingKind & 0x7F;
    s.currentSlot = m_currentSlot;
    s.currentLedMode = m_currentLedMode;
    // The requests of a full apply wait for one; a single setting leaves them in the page.
    if (s.applyMode == 1) {
        s.profileAssigned = std::exchange(m_profileAssigned, 0);
        s.configReplaced = std::exchange(m_configReplaced, 0);
        // The shell's close buttons wait while every profile is pushed: cleared when the run
        // ends.
        s.allProfiles = m_allProfilesPending.load();
        s.slotSwitch = m_slotSwitchPending.exchange(0);
        s.firstApply = m_firstApply.exchange(0);
        // Stays set, for the shell to see, until the apply that answers the report ends.
        s.deviceReportedSlot = m_deviceReportedSlot.load();
        // What requests came while the last run ran, this run takes.
        m_deferredAllProfiles = 0;
        m_deferredReportedSlot = 0;
    }
    s.noOverlay = std::exchange(m_sleepChanged, 0);
    s.pendingSleep = std::exchange(m_sleepChangedForDevice, 0);
    s.timerArmed = m_host && m_host->KeyboardLinkTimerArmed() ? 1 : 0;
    s.editedControl = m_editedControl;
    s.deviceStamps = m_deviceStamps;
    {
        // The worker reads the key maps of the slots the page offers and the key template only:
        // the factory maps (the page's reset), the other slots' maps and the work map stay out
        // of its copy, two thirds of the model, for the whole push.
        auto factory = std::move(m_model.resetKeyMaps);
        auto work = std::move(m_model.workKeyMap);
        std::array<KBKeyMap, kKBSlotCount - kKBPageSlotCount> unoffered;
        for (int s = kKBPageSlotCount; s < kKBSlotCount; ++s)
            unoffered[s - kKBPageSlotCount] = std::move(m_model.slotKeyMaps[s]);
        run->config = m_model;
        m_model.resetKeyMaps = std::move(factory);
        m_model.workKeyMap = std::move(work);
        for (int s = kKBPageSlotCount; s < kKBSlotCount; ++s)
            m_model.slotKeyMaps[s] = std::move(unoffered[s - kKBPageSlotCount]);
    }
    run->deviceFolder = m_devicePath;
    if (m_macroStore) {
        run->store.groups = m_macroStore->groups;
        run->hasStore = true;
    }
    run->config.macroStore = run->hasStore ? &run->store : nullptr;

    const int full = s.applyMode;
    KBApplyHooks hooks = UiHooks();
    std::shared_ptr<bool> alive = m_worker->alive;
    std::shared_ptr<DeviceLink> link = m_link;
    m_worker->thread = std::thread([this, run, link, hooks = std::move(hooks), full, alive] {
        // Questions posted to the link before this apply (the keyboard's status on arrival)
        // reach the keyboard before its reports.
        link->Drain();
        RunKeyboardApply(run->state, run->config, m_applyBuilder, *link,
                         run->hasStore ? &run->store : nullptr, m_keyNames, run->deviceFolder,
                         hooks);
        // Only the macro library outlives the run (the builder points into it); the model's
        // copy goes now rather than when the next run starts.
        run->config = CKBConfig();
        PostUiTask([this, run, full, alive] {
            if (!*alive) return;
            // The builder keeps pointing into the run's macro library until the next run.
            m_lastRun = run;
            FinishApply(full, run->state);
        });
    });
}

void CKBPageCtrl::FinishApply(int full, const KBApplyState& state) {
    // Over Bluetooth LE a run reads nothing back: the keyboard's stamps are the bridge's
    // answers, which came while the run went on and must not be undone by its old copy. Only
    // the stamp the run gave the keyboard at its end is newer than any answer it brought.
    if (!OverBle()) {
        m_deviceStamps = state.deviceStamps;
    } else if (CKBConfig::IsValidSlot(state.stampSentSlot)) {
        m_deviceStamps[state.stampSentSlot] = state.deviceStamps[state.stampSentSlot];
    }
    m_lastApplyFailed = state.writesFailed;
    if (full) {
        m_allProfilesPending = std::exchange(m_deferredAllProfiles, 0);
        m_deviceReportedSlot = std::exchange(m_deferredReportedSlot, 0);
    }
    // The page took another slot while the run went on (the keyboard reported it): the run may
    // have told the keyboard its own slot since, so the next run tells it the page's.
    if (full && state.currentSlot != m_currentSlot) {
        m_slotSwitchPending = 1;
        Keep(KeptChange::Full, m_currentSlot);
    }
    m_applyRunning = false;
    m_busy = 0;
    PublishReaderSnapshot();
    // The keyboard went in the middle of the run: what was asked meanwhile has nowhere to go,
    // and the window shows it gone now (a replug pushes again: the slot is out of step).
    if (m_link && m_link->Gone() && !OverBle() && m_host) m_host->KeyboardGone();
    // A load waited for this run: it starts now, and what the run deferred waits for its swap.
    if (std::exchange(m_loadAfterApply, false)) StartLoad();
    RunKept();
    // What was held for a load and waits for the applies to end goes on.
    RunHeld();
}

void CKBPageCtrl::Keep(KeptChange kind, int slot) {
    const bool waits = std::any_of(m_kept.begin(), m_kept.end(), [&](const Kept& k) {
        return k.kind == kind && (kind != KeptChange::Lighting || k.slot == slot);
    });
    if (!waits) m_kept.push_back({kind, slot});
}

void CKBPageCtrl::MakeSlotOutOfStep(int slot) {
    if (slot < 0 || slot >= kKBSlotCount) return;
    std::uint16_t stamp = 0;
    do {
        stamp = NewProfileStamp();
    } while (stamp == m_model.storedStamps[slot] || stamp == m_deviceStamps[slot]);
    m_model.StoreProfileStamp(m_devicePath, slot, stamp);
}

void CKBPageCtrl::StartSingle(int kind, int slot) {
    if (kind == 2) {
        m_sleepChanged = 1;
        m_sleepChangedForDevice = 1;
    }
    RequestApply(kind, slot);
}

void CKBPageCtrl::RunKept() {
    if (m_kept.empty() || m_applyRunning || m_busy) return;
    if (HoldWhileLoading([this] { RunKept(); })) return;
    if (!m_host || !m_host->KeyboardLinked()) {
        m_kept.clear();
        return;
    }
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (it->kind == KeptChange::Lighting && it->slot != m_currentSlot) {
            MakeSlotOutOfStep(it->slot);
            it = m_kept.erase(it);
        } else {
            ++it;
        }
    }
    const auto full = std::find_if(m_kept.begin(), m_kept.end(),
                                   [](const Kept& k) { return k.kind == KeptChange::Full; });
    if (full != m_kept.end()) {
        m_kept.erase(full);
        if (!m_allProfilesPending && !m_kept.empty()) {
            MakeSlotOutOfStep(m_currentSlot);
            m_kept.clear();
        }
        StartApplyThread(1);
        return;
    }
    if (m_kept.empty()) return;
    const Kept next = m_kept.front();
    m_kept.erase(m_kept.begin());
    StartSingle(next.kind == KeptChange::Sleep ? 2 : 9, m_currentSlot);
}

void CKBPageCtrl::ShowApplyProgress(int full, int shown) {
    if (!m_pm) return;
    if (!shown) {
        for (const wchar_t* n : {L"gif_vertical", L"apply_progress", L"ring", L"text_apply", L"tranWnd"})
            SetVisible(m_pm, n, false);
        return;
    }
    SetVisible(m_pm, L"gif_vertical", true);
    SetVisible(m_pm, L"apply_progress", !full);
    if (full) {
        if (m_pm->FindControl(L"ring")) {
            if (CControlUI* t = m_pm->FindControl(L"tranWnd_setting"); t && t->IsVisible())
                t->SetVisible(false);
            SetVisible(m_pm, L"tranWnd", true);
            SetVisible(m_pm, L"ring", true);
            SetVisible(m_pm, L"text_apply", true);
        }
    } else {
        SetVisible(m_pm, L"ring", false);
        SetVisible(m_pm, L"text_apply", false);
    }
}
