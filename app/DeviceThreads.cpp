/*
 * Carries work between the device threads and the window's UI thread. A worker's function is
 * stored in pending_ under a number, the number is posted to the window, and the worker sleeps
 * until HandleUiCall has run the function or Stop has set closing_. mutex_ guards the call table,
 * the device list and the key map, and is released before a stored function runs. Questions about
 * a page's model take a published snapshot, with fixed defaults or the mouse's feature file
 * standing in before the first one.
 */
#include "app/DeviceThreads.h"

#include "keyboard/KBTypes.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "toolkit/UIDefs.h"

// The constructing thread's id is what RunOnUi takes for the UI thread; built elsewhere, a call
// made on the real UI thread would wait for itself.
CDeviceThreads::CDeviceThreads(HWND hwnd, DeviceUiCalls calls)
    : hwnd_(hwnd), calls_(std::move(calls)), uiThread_(std::this_thread::get_id()) {}

CDeviceThreads::~CDeviceThreads() {
    Stop();
}

void CDeviceThreads::StartDispatcher() {
    if (!closing_) dispatcher_.Start();
}

bool CDeviceThreads::StartHotPlug(HotPlug::Mode mode) {
    // A repeated start counts as success while a monitor exists.
    if (closing_ || hotPlug_) return hotPlug_ != nullptr;
    // The broadcast is copied into the call: the monitor's own copy may be gone before the
    // window has looked at it when stopping cuts the wait short.
    auto hot = std::make_unique<HotPlug>(
        [this](WPARAM event, const DEV_BROADCAST_DEVICEINTERFACE& broadcast) {
            RunOnUi([hwnd = hwnd_, event, b = broadcast]() -> LRESULT {
                return ::SendMessage(hwnd, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&b));
            });
        });
    // A monitor that fails to start is dropped and hotPlug_ stays null, so a later call can try
    // again.
    if (!hot->Start(mode)) return false;
    hotPlug_ = std::move(hot);
    return true;
}

void CDeviceThreads::StartReaders(const std::vector<DeviceRecord>& records) {
    {
        // The list is replaced before the readers start, so their first questions already find it.
        // An entry's position is the device index that DeviceTypeOf takes.
        std::lock_guard<std::mutex> lock(mutex_);
        devices_.clear();
        for (const DeviceRecord& r : records)
            devices_.push_back(Device{r.DevType, r.Connected, DuiToUtf8(r.DevFolder)});
    }
    if (!closing_) readers_.Start(records);
}

void CDeviceThreads::Stop() {
    // Held for the whole shutdown, so a second caller returns only after the first has finished.
    // It is separate from mutex_ because the threads being joined still need that one to leave
    // RunOnUi.
    std::lock_guard<std::mutex> stopLock(stopMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under mutex_, so a call is either refused by RunOnUi or already in the table for the
        // sweep below, and no waiter misses the wake-up.
        closing_ = true;
        // Calls not begun yet never run; their threads go on with 0.
        for (auto it = pending_.begin(); it != pending_.end();)
            it = it->second->fn ? pending_.erase(it) : std::next(it);
    }
    // Waiters must wake before the joins: if the UI thread is the one stopping, it cannot handle
    // their posted calls meanwhile.
    callDone_.notify_all();
    if (hotPlug_) hotPlug_->Stop();
    hotPlug_.reset();
    readers_.StopAll();
    dispatcher_.Stop();
}

void CDeviceThreads::HandleUiCall(LPARAM id) {
    std::shared_ptr<Call> call;
    std::function<LRESULT()> fn;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = pending_.find(static_cast<std::uint64_t>(id));
        // The call was cancelled, or has already begun; either way the message does nothing.
        if (it == pending_.end() || !it->second->fn) return;
        call = it->second;
        // A moved-from std::function may still test as set, hence the explicit null that marks the
        // call as begun.
        fn = std::move(call->fn);
        call->fn = nullptr;  // begun: no longer cancelled by Stop
    }
    // Run without the lock, which is not recursive: fn may come back into methods here that take
    // it.
    const LRESULT r = fn();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        call->result = r;
        call->done = true;
        pending_.erase(static_cast<std::uint64_t>(id));
    }
    callDone_.notify_all();
}

LRESULT CDeviceThreads::RunOnUi(std::function<LRESULT()> fn) {
    if (std::this_thread::get_id() == uiThread_) return fn();
    auto call = std::make_shared<Call>();
    call->fn = std::move(fn);
    std::uint64_t id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) return 0;
        id = nextCall_++;
        pending_[id] = call;
    }
    // A failed post will never reach HandleUiCall, so the entry is withdrawn at once.
    if (!::PostMessage(hwnd_, kDeviceThreadCall, 0, static_cast<LPARAM>(id))) {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.erase(id);
        return 0;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Stopping can end this wait while fn is still running. The shared Call then takes the late
    // result, and functions passed in should capture copies, not references to the waiter's
    // locals.
    callDone_.wait(lock, [&] { return call->done || closing_; });
    return call->done ? call->result : 0;
}

int CDeviceThreads::DeviceTypeOf(int deviceIndex) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (deviceIndex < 0 || deviceIndex >= static_cast<int>(devices_.size())) return 0;
    return devices_[deviceIndex].type;
}

bool CDeviceThreads::PageButtonFor(int deviceButton, int& pageButton) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = keyMap_.find(deviceButton);
    // An unmapped button leaves pageButton untouched.
    if (it == keyMap_.end()) return false;
    pageButton = it->second;
    return true;
}

void CDeviceThreads::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!closing_) ::PostMessage(hwnd_, msg, wParam, lParam);
}

LRESULT CDeviceThreads::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A direct SendMessage from a worker could not be cut short by Stop; this wait can.
    return RunOnUi([hwnd = hwnd_, msg, wParam, lParam]() -> LRESULT {
        return ::SendMessage(hwnd, msg, wParam, lParam);
    });
}

// The window's connect call looks at its attempted flag itself, on the UI thread, where the
// flag lives; asking here first would only read it from the wrong thread.
bool CDeviceThreads::BleConnectAttempted() {
    return false;
}

void CDeviceThreads::HandleBleInputReport(const std::uint8_t* report, std::size_t length,
                                          FnMarks& marks) {
    DeviceRecord keyboard;
    keyboard.DevType = kDeviceTypeKeyboard;
    // The decoder lasts for one report, so the Fn state that must survive between reports lives in
    // the caller's marks.
    DeviceReportDecoder decoder(0, keyboard, *this, queue_, readers_.Keys());
    decoder.HandleBleKeyboard(report, length, marks);
}

void CDeviceThreads::ConnectBle() {
    if (!calls_.connectBle) return;
    RunOnUi([this]() -> LRESULT {
        calls_.connectBle();
        return 0;
    });
}

void CDeviceThreads::SetMouseKeyLedMap(const DeviceKeyLedMap& maps) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces the whole map before the window is told, so PageButtonFor uses it even if the
        // window call is skipped or cancelled.
        keyMap_ = maps.keyMap;
    }
    if (!calls_.keyLedMap) return;
    RunOnUi([this, maps]() -> LRESULT {
        calls_.keyLedMap(maps);
        return 0;
    });
}

std::shared_ptr<const KBReaderSnapshot> CDeviceThreads::KeyboardSnapshot() const {
    // The shared pointer keeps a snapshot alive while it is read. Each question fetches its own,
    // so two in a row may see different ones.
    return calls_.keyboardSnapshot ? calls_.keyboardSnapshot() : nullptr;
}

std::shared_ptr<const MouseReaderSnapshot> CDeviceThreads::MouseSnapshot() const {
    return calls_.mouseSnapshot ? calls_.mouseSnapshot() : nullptr;
}

// Until the mouse page has published its model, a button does what the device does out of the
// box: the "K<n>_DEF" function of the connected mouse's feature file.
int CDeviceThreads::MouseButtonFunction(int pageButton) {
    if (auto snap = MouseSnapshot()) return snap->ButtonFunction(pageButton);
    std::string folder;
    {
        // Only the folder is copied under the lock; the file is read after it is released.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Device& d : devices_) {
            if (d.type == kDeviceTypeMouse && d.connected) {
                folder = d.folder;
                break;
            }
        }
    }
    // Page buttons count from 0 and the file's keys from 1: button 3 reads "K4_DEF", and 15 is the
    // last accepted.
    if (folder.empty() || pageButton < 0 || pageButton >= 16) return 0;
    return IniReadInt(userfiles::MouseFolder(folder) + "/Config/DeviceFeature.ini", "KEYMAP",
                      "K" + std::to_string(pageButton + 1) + "_DEF");
}

// Until the mouse page has published its model, every stage the device reports counts as one
// of its enabled stages.
bool CDeviceThreads::MouseDpiStageEnabled(int stage) {
    if (auto snap = MouseSnapshot()) return snap->DpiStageEnabled(stage);
    return stage >= 0 && stage < 8;
}

bool CDeviceThreads::KeyAtMatrix(int row, int column, int& normal, int& fn) {
    if (auto snap = KeyboardSnapshot()) return snap->KeyAtMatrix(row, column, normal, fn);
    // Without a snapshot normal and fn keep the caller's values.
    return false;
}

bool CDeviceThreads::KnobKey(bool up, int& normal, int& fn) {
    if (auto snap = KeyboardSnapshot()) return snap->KnobKey(up, normal, fn);
    return false;
}

int CDeviceThreads::KeyboardSlot() {
    auto snap = KeyboardSnapshot();
    return snap ? snap->slot : 0;
}

int CDeviceThreads::KeyboardSlotCount() {
    auto snap = KeyboardSnapshot();
    return snap ? snap->slotCount : kKBPageSlotCount;
}

int CDeviceThreads::KeyboardLedMode() {
    auto snap = KeyboardSnapshot();
    return snap ? snap->ledMode : 0;
}

int CDeviceThreads::LightingModeForEffect(int effect) {
    auto snap = KeyboardSnapshot();
    return snap ? snap->LightingModeForEffect(effect) : 0;
}

void CDeviceThreads::OnKeyboardFactoryReset() {
    if (!calls_.factoryReset) return;
    // The calling thread goes on only once the window has handled the reset, or stopping has ended
    // the wait.
    RunOnUi([this]() -> LRESULT {
        calls_.factoryReset();
        return 0;
    });
}

void CDeviceThreads::OnKeyboardSlotChanged(int slot, int mode) {
    if (!calls_.slotChanged) return;
    RunOnUi([this, slot, mode]() -> LRESULT {
        calls_.slotChanged(slot, mode);
        return 0;
    });
}

void CDeviceThreads::OnKeyboardModeChanged(int mode) {
    if (!calls_.modeChanged) return;
    RunOnUi([this, mode]() -> LRESULT {
        calls_.modeChanged(mode);
        return 0;
    });
}
