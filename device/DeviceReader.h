#pragma once
// Reader threads: one per connected catalogue record, each reading the input reports of the
// record's 0xFF00 collection, reporting link changes at once (2053 mouse, 2067 keyboard, sent)
// and turning function presses into queued device events.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/DeviceLink.h"
#include "device/DeviceRecord.h"
#include "device/EventQueue.h"
#include "platform/WinTypes.h"

// The mouse's key map (device button number -> page button index) and lighting map (lighting
// mode index -> device effect code) from the device's "/Config/DeviceFeature.ini".
struct DeviceKeyLedMap {
    std::map<int, int> keyMap;
    std::map<int, int> ledMap;
};
DeviceKeyLedMap LoadDeviceKeyLedMap(const std::string& deviceFolder);

// What the readers need of the main window and the pages. The page changes (the On... calls)
// and ConnectBle must run on the UI thread; the call returns once they are done.
class DeviceReaderHost {
public:
    virtual ~DeviceReaderHost() = default;
    virtual LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual bool BleConnectAttempted() = 0;
    virtual void ConnectBle() = 0;

    // Mouse: the maps just loaded become the main window's; the function code of page button
    // "btn_MouseKey_Click<index>" and whether DPI stage stage (0 to 7) is enabled, both in the
    // current profile.
    virtual void SetMouseKeyLedMap(const DeviceKeyLedMap& maps) = 0;
    virtual int MouseButtonFunction(int pageButton) = 0;
    virtual bool MouseDpiStageEnabled(int stage) = 0;

    // Keyboard: the current slot's key at matrix position row_column and the knob key of the
    // slot ("btn_KB_Scr_Up%d" or "btn_KB_Scr_Dn%d"), each as normal- and Fn-layer code; false
    // when there is no such key.
    virtual bool KeyAtMatrix(int row, int column, int& normal, int& fn) = 0;
    virtual bool KnobKey(bool up, int& normal, int& fn) = 0;
    virtual int KeyboardSlot() = 0;
    virtual int KeyboardSlotCount() = 0;
    virtual int KeyboardLedMode() = 0;
    // The lighting mode whose device effect code is effect, 0 when none.
    virtual int LightingModeForEffect(int effect) = 0;
    // The keyboard reported a factory reset, a slot change (with the slot's mode) or a lighting
    // mode change within the slot.
    virtual void OnKeyboardFactoryReset() = 0;
    virtual void OnKeyboardSlotChanged(int slot, int mode) = 0;
    virtual void OnKeyboardModeChanged(int mode) = 0;
};

// Button and key states shared by every reader, as the devices report them.
struct ReaderKeyState {
    std::mutex mutex;
    std::uint8_t mouseButtons[16] = {};
    std::uint8_t keys[160] = {};
    bool fnHeld = false;
    bool fnAtLastPress = false;
    bool ignoreNextKeys = false;
    // The slot the keyboard's last state report named; -1 when none did since its reader began.
    int keyboardSlot = -1;
};

// Whether Fn is held now, and whether it was held at the last press of another key.
struct FnMarks {
    bool held = false;
    bool atLastPress = false;
};

// Decodes input reports of one record; a reader thread owns one. Separate from the thread so
// that tests feed it reports directly.
class DeviceReportDecoder {
public:
    DeviceReportDecoder(int recordIndex, const DeviceRecord& record, DeviceReaderHost& host,
                        DeviceEventQueue& queue, ReaderKeyState& keys);
    // One input report as read, report ID in byte 0. Short reports are ignored where the
    // bytes they lack would be needed; bytes past the known layout are not looked at.
    void Handle(const std::uint8_t* report, std::size_t length);
    // A keyboard report that came over Bluetooth LE: neither its report ID nor the wired link
    // is looked at, a knob turn always takes the knob key's normal-layer code, and the Fn marks
    // are the caller's own (the key states are the readers' shared ones).
    void HandleBleKeyboard(const std::uint8_t* report, std::size_t length, FnMarks& marks);

private:
    void DecodeKeyboard(const std::uint8_t* r, std::size_t n, FnMarks& marks, bool knobFollowsFn);
    void HandleMouse(const std::uint8_t* r, std::size_t n);
    void HandleKeyboard(const std::uint8_t* r, std::size_t n);
    void Push(int type, int value, int code);

    int index_;
    int type_;
    int isUSB_;
    std::string folder_;
    // The record's link, which keeps the radio link state the device reports.
    std::shared_ptr<DeviceLink> link_;
    DeviceReaderHost& host_;
    DeviceEventQueue& queue_;
    ReaderKeyState& keys_;
};

// The reader threads of the connected records.
class DeviceReaders {
public:
    DeviceReaders(DeviceReaderHost& host, DeviceEventQueue& queue) : host_(host), queue_(queue) {}
    ~DeviceReaders() { StopAll(); }
    DeviceReaders(const DeviceReaders&) = delete;
    DeviceReaders& operator=(const DeviceReaders&) = delete;

    // Starts a reader for every connected record that has none on its current read handle.
    // Readers whose device went away have ended by themselves and are joined here.
    void Start(const std::vector<DeviceRecord>& records);
    // Ends and joins every reader. The host's Send must not wait for this thread meanwhile.
    void StopAll();
    std::size_t Running() const;
    // The key states every reader shares (and the Bluetooth LE reports with them).
    ReaderKeyState& Keys() { return keys_; }

private:
    struct Reader {
        int index;
        HidHandle handle;
        std::atomic<bool> stop{false};
        std::atomic<bool> finished{false};
        std::thread thread;
    };
    void Run(Reader& reader, DeviceRecord record);

    DeviceReaderHost& host_;
    DeviceEventQueue& queue_;
    ReaderKeyState keys_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Reader>> readers_;
};
