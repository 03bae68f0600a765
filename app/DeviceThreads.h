#pragma once
// The main window's device threads: the event-dispatch thread, the hot-plug monitor and one
// reader per connected record, with the queue between readers and dispatcher. Everything the
// threads want of the window runs on the UI thread through a posted call that the thread waits
// for; once Stop has begun those waits end at once, so stopping never waits on a thread that
// waits on the window. Questions about the models are answered from the pages' published
// snapshots instead, without a trip to the UI thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "device/DeviceReader.h"
#include "device/EventDispatch.h"
#include "device/EventQueue.h"
#include "device/HotPlug.h"
#include "keyboard/page/KBReaderSnapshot.h"
#include "mouse/page/MouseReaderSnapshot.h"
#include "platform/WinTypes.h"

// The window message that carries a thread's call to the UI thread (lParam its number).
inline constexpr UINT kDeviceThreadCall = 0x0400 + 0x200;

// What the window lets the threads do on the UI thread; a missing entry is skipped.
//
// The two snapshot entries are the exception: the reader threads call them directly, and they
// must do nothing but hand out the page's last published snapshot (null before the first).
// Every question of a reader about the models (keys, knob keys, slot, slot count, lighting
// mode, effect codes, button functions, DPI stages) is answered from one such snapshot, never
// from the models themselves.
struct DeviceUiCalls {
    std::function<void(const DeviceKeyLedMap&)> keyLedMap;
    std::function<std::shared_ptr<const KBReaderSnapshot>()> keyboardSnapshot;
    std::function<std::shared_ptr<const MouseReaderSnapshot>()> mouseSnapshot;
    std::function<void()> factoryReset;
    std::function<void(int slot, int mode)> slotChanged;
    std::function<void(int mode)> modeChanged;
    std::function<void()> connectBle;
};

class CDeviceThreads : public EventDispatchHost, public DeviceReaderHost {
public:
    // Made on the UI thread; hwnd receives the messages and the calls.
    CDeviceThreads(HWND hwnd, DeviceUiCalls calls);
    ~CDeviceThreads() override;
    CDeviceThreads(const CDeviceThreads&) = delete;
    CDeviceThreads& operator=(const CDeviceThreads&) = delete;

    void StartDispatcher();
    // Arrivals and removals reach the window as WM_DEVICECHANGE.
    bool StartHotPlug(HotPlug::Mode mode);
    // A reader for every connected record that has none on its handle; the records also
    // become what the dispatcher and the readers know of the devices.
    void StartReaders(const std::vector<DeviceRecord>& records);
    // Hot plug, readers, dispatcher, in that order; every thread is joined. Any thread but
    // the ones it stops may call it, more than once.
    void Stop();
    bool Stopping() const { return closing_; }

    std::size_t RunningReaders() const { return readers_.Running(); }
    // Calls of the threads that wait for the UI thread.
    std::size_t PendingUiCalls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pending_.size();
    }
    bool HotPlugRunning() const { return hotPlug_ != nullptr; }
    // A keyboard input report that came over Bluetooth LE (UI thread): decoded as the readers
    // decode theirs, for the first catalogue record, with the caller's Fn marks.
    void HandleBleInputReport(const std::uint8_t* report, std::size_t length, FnMarks& marks);
    DeviceEventQueue& Queue() { return queue_; }
    int KnobStep() const { return knobStep_; }

    // The window hands kDeviceThreadCall here (UI thread).
    void HandleUiCall(LPARAM id);
    // Runs fn on the UI thread and returns its result; 0 without running it once stopping
    // has begun or the window is gone. On the UI thread fn runs at once.
    LRESULT RunOnUi(std::function<LRESULT()> fn);

    // EventDispatchHost
    int DeviceTypeOf(int deviceIndex) override;
    bool PageButtonFor(int deviceButton, int& pageButton) override;
    void SetKnobStep(int steps) override { knobStep_ = steps; }
    void Post(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // DeviceReaderHost
    bool BleConnectAttempted() override;
    void ConnectBle() override;
    void SetMouseKeyLedMap(const DeviceKeyLedMap& maps) override;
    int MouseButtonFunction(int pageButton) override;
    bool MouseDpiStageEnabled(int stage) override;
    bool KeyAtMatrix(int row, int column, int& normal, int& fn) override;
    bool KnobKey(bool up, int& normal, int& fn) override;
    int KeyboardSlot() override;
    int KeyboardSlotCount() override;
    int KeyboardLedMode() override;
    int LightingModeForEffect(int effect) override;
    void OnKeyboardFactoryReset() override;
    void OnKeyboardSlotChanged(int slot, int mode) override;
    void OnKeyboardModeChanged(int mode) override;

private:
    struct Call {
        std::function<LRESULT()> fn;
        bool done = false;
        LRESULT result = 0;
    };
    struct Device {
        int type = 0;
        int connected = 0;
        std::string folder;
    };

    std::shared_ptr<const KBReaderSnapshot> KeyboardSnapshot() const;
    std::shared_ptr<const MouseReaderSnapshot> MouseSnapshot() const;

    HWND hwnd_;
    DeviceUiCalls calls_;
    std::thread::id uiThread_;
    std::atomic<bool> closing_{false};
    std::atomic<int> knobStep_{0};

    mutable std::mutex mutex_;  // the calls, the devices and the key map
    std::condition_variable callDone_;
    std::map<std::uint64_t, std::shared_ptr<Call>> pending_;
    std::uint64_t nextCall_ = 1;
    std::vector<Device> devices_;
    std::map<int, int> keyMap_;

    std::mutex stopMutex_;
    DeviceEventQueue queue_;
    EventDispatcher dispatcher_{queue_, *this};
    DeviceReaders readers_{*this, queue_};
    std::unique_ptr<HotPlug> hotPlug_;
};
