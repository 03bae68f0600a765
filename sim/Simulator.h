#pragma once
// Virtual Talq keyboards and mice behind the HID interface. A simulated device keeps what the
// write commands store, answers the read commands as a device does, refuses writes it could not
// hold, sends input reports on request, and every report in either direction goes to one log
// that tests assert exact bytes and order on.
//
// Typical test:
//     auto sim = Simulator::Install();            // the process's HID backend from now on
//     SimDevice& kb = sim->AddDevice(SimDeviceKind::Keyboard);
//     DeviceLink link(KeyBank::Keyboard);
//     link.UseHid(HidOpen(kb.FeaturePath(), HidAccess::Write));
//     ... link.Write(request) ...
//     EXPECT_EQ(sim->SentReports()[0], (std::vector<uint8_t>{6, 0, 1, ...}));
//     Simulator::Uninstall();                      // or let a ScopedSimulator do both
//
// Each device has three collections: a standard one (usage page 1), the vendor input collection
// (usage page 0xFF00, usage 1) and the vendor feature collection (usage page 0xFF01, usage 1).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/BleBridge.h"
#include "platform/Hid.h"

enum class SimDeviceKind {
    Keyboard,        // Talq K104 by cable, 0x3A7C:0x4B01 "Talq K104 Keyboard"
    KeyboardDongle,  // Talq K104 through its 2.4 GHz dongle, 0x3A7C:0x4B02 "Talq 2.4G Receiver"
    Mouse,           // Talq M8, 0x3A7C:0x4D01 "Talq M8 Mouse"
    // Talq K104 paired over Bluetooth LE, 0x3A7C:0x4B03 "Talq K104 BLE" on the Bluetooth bus:
    // what the desktop's Bluetooth stack makes of the keyboard. Its battery level is what the
    // system reports for it (HidBackend::BatteryLevel): the state's battery, bits 0 to 6.
    BleKeyboard,
};

constexpr std::uint16_t kTalqVendorId = 0x3A7C;
constexpr std::uint16_t kTalqK104ProductId = 0x4B01;
constexpr std::uint16_t kTalqDongleProductId = 0x4B02;
constexpr std::uint16_t kTalqM8ProductId = 0x4D01;
constexpr std::uint16_t kTalqK104BleProductId = 0x4B03;

constexpr int kSimInputReportLength = 32;  // report ID included
constexpr int kSimMacroSlots = 16;
constexpr int kSimMacroSlotBytes = 512;
constexpr int kSimLightingBytes = 128 * 25;

// What a simulated device holds; tests read it with SimDevice::State and may preset it.
struct SimDeviceState {
    std::uint16_t stamps[4] = {};
    std::uint8_t slot = 0;
    std::uint16_t sleepSeconds = 0;
    std::uint16_t powerDownSeconds = 0;
    std::uint8_t sensorOptions = 0;
    std::uint8_t liftOffCode = 0;
    std::uint8_t chargeCount = 0;
    std::uint8_t rateCode = 0;
    // Key banks by sub-command: the keyboard has two of 160 keys (640 bytes), the mouse one of
    // 16 keys (64 bytes). Knob banks: the keyboard's two of 4 keys (16 bytes), none on a mouse.
    std::vector<std::vector<std::uint8_t>> keyBanks;
    std::vector<std::vector<std::uint8_t>> knobBanks;
    // DPI table as written: mask, current stage, eight 16-bit values, 16-bit levels.
    std::uint8_t dpiMask = 0;
    std::uint8_t dpiCurrent = 0;
    std::uint16_t dpiValues[8] = {};
    std::uint16_t dpiLevels = 0;
    std::uint8_t colourTable[24] = {};  // eight colours in wire order
    // Lighting memory by address: the header at 0, record n at n x 25.
    std::vector<std::uint8_t> lighting = std::vector<std::uint8_t>(kSimLightingBytes, 0);
    std::vector<std::vector<std::uint8_t>> macroSlots = std::vector<std::vector<std::uint8_t>>(
        kSimMacroSlots, std::vector<std::uint8_t>(kSimMacroSlotBytes, 0));
    std::uint8_t value1 = 0;
    std::uint8_t value5 = 0;
    std::uint8_t data70_1[8] = {};
    std::uint8_t data70_2[16] = {};
    std::uint8_t data71[8] = {};
    // Status answer: link state, battery (bit 7 charging), sensor chip.
    std::uint8_t linkState = 1;
    std::uint8_t battery = 100;
    std::uint8_t chipIndex = 0;

    // A keyboard keeps its keys, knob keys, lighting and macros per slot: the fields above are
    // the current slot's, and another slot's are kept here until the keyboard changes to it (a
    // slot written to it or its own slot key). Entry slot is not used while slot is current. A
    // test's ModifyState presets the state as it stands: a slot it sets holds the fields above.
    // A mouse keeps one set.
    struct SlotMemory {
        std::vector<std::vector<std::uint8_t>> keyBanks;
        std::vector<std::vector<std::uint8_t>> knobBanks;
        std::vector<std::uint8_t> lighting;
        std::vector<std::vector<std::uint8_t>> macroSlots;
    };
    SlotMemory slotMemory[4];
    // What the keyboard keeps for slot s (0 to 3), current or not.
    SlotMemory MemoryOf(int s) const;
    // The keyboard changes to slot s: the current slot's memory is kept, s's taken out.
    void ChangeSlot(std::uint8_t s);
};

enum class SimDirection { SetFeature, GetFeature, Input };

struct SimLogEntry {
    SimDirection direction;
    std::string device;               // SimDevice::Name
    std::vector<std::uint8_t> bytes;  // the whole report, report ID first
    bool ok = true;                   // false: the device refused or failed it
    // A set tried on a collection of a device that was unplugged meanwhile (its handle gone
    // stale): it never reached the device, and the sender was told the device is gone (ENODEV).
    bool gone = false;
};

class Simulator;

class SimDevice {
public:
    SimDeviceKind Kind() const { return kind_; }
    // "keyboard", "dongle", "mouse", "blekeyboard", + n
    const std::string& Name() const { return name_; }
    std::uint16_t ProductId() const;
    std::string InputPath() const;    // the 0xFF00 collection
    std::string FeaturePath() const;  // the 0xFF01 collection

    SimDeviceState State() const;
    void ModifyState(const std::function<void(SimDeviceState&)>& change);

    // Faults. The next k fetches answer "not ready" (byte 8 = 0).
    void SetNotReadyFetches(int k);
    // The next n feature sets (or gets) fail; -1 fails every one until reset with 0.
    void FailSets(int n);
    void FailGets(int n);
    // After n more feature sets the device is unplugged (its handles go stale: a set or get on
    // them fails with ENODEV, as on a hidraw node whose device went, and each set tried is
    // logged as gone).
    void UnplugAfterSets(int n);
    // Keyboard: after n more feature sets its own slot key takes it to slot (its state changes
    // and it sends its state report), as a user pressing it in the middle of a push.
    void SlotKeyAfterSets(int n, std::uint8_t slot);
    // Keyboard: its own slot key takes it to slot right after it has answered the next question
    // for its current slot (the answer names the slot it was on), as a user pressing the key
    // while the program starts.
    void SlotKeyAfterSlotRead(std::uint8_t slot);
    // Its collections stay listed but every open is refused as the system refuses a hidraw node
    // without the udev rule (HidOpenError::Denied); false grants access again.
    void DenyAccess(bool denied);

    // Input reports (report ID 5) on the 0xFF00 collection.
    void PressKey(int row, int column);
    void ReleaseKey(int row, int column);
    void TurnKnob(bool up, int steps);
    void SendStateReport(std::uint8_t reset, std::uint8_t slot, std::uint8_t effect);
    // Mouse: button bits (bit b = button b) with profile, rate, DPI stage and lighting fields.
    void SendMouseReport(std::uint16_t buttons, std::uint8_t profile, std::uint8_t rate,
                         std::uint8_t dpiStage, std::uint8_t lighting);
    // Dongle and mouse: the link bit carried in byte 1 of every report; sends one report.
    void SetLink(bool up);
    // Any report, report ID first.
    void InjectInput(const std::vector<std::uint8_t>& report);
    // The next fetch gives exactly this report (41 bytes, ID first) instead of the real answer.
    void SetNextAnswer(const std::vector<std::uint8_t>& report);

private:
    friend class Simulator;
    SimDevice(Simulator* owner, SimDeviceKind kind, std::string name, int index);
    std::vector<std::uint8_t> BaseReport(std::uint8_t kindNibble) const;

    Simulator* owner_;
    SimDeviceKind kind_;
    std::string name_;
    int index_;
    bool plugged_ = true;
    bool denied_ = false;
    SimDeviceState state_;
    std::uint8_t keyBits_[20] = {};
    bool linkUp_ = true;
    int notReady_ = 0;
    int failSets_ = 0;
    int failGets_ = 0;
    int unplugAfter_ = -1;
    int slotKeyAfter_ = -1;
    std::uint8_t slotKeyTo_ = 0;
    int slotKeyOnSlotRead_ = -1;
    std::vector<std::uint8_t> answer_;  // the pending answer to the last read command
    std::deque<std::vector<std::uint8_t>> forcedAnswers_;
    std::deque<std::vector<std::uint8_t>> input_;
};

class Simulator : public HidBackend {
public:
    Simulator();
    ~Simulator() override;

    // Creates a simulator and makes it the process's HID backend.
    static std::shared_ptr<Simulator> Install();
    // Restores the hidraw backend (and drops a simulated bridge).
    static void Uninstall();

    SimDevice& AddDevice(SimDeviceKind kind);
    // The first device of a kind, or null.
    SimDevice* Find(SimDeviceKind kind);
    void Unplug(SimDevice& device);
    void Plug(SimDevice& device);

    std::vector<SimLogEntry> Log() const;
    void ClearLog();
    // The feature reports that reached a device, in order (refused ones included, those tried
    // on a device that had gone left out).
    std::vector<std::vector<std::uint8_t>> SentReports() const;
    std::size_t SentCount() const;

    // HidBackend
    std::vector<HidCollectionInfo> Enumerate() override;
    HidHandle Open(const std::string& path, HidAccess access) override;
    HidHandle TryOpen(const std::string& path, HidAccess access, HidOpenError& error) override;
    bool SetFeature(HidHandle handle, const std::uint8_t* report, std::size_t length) override;
    bool GetFeature(HidHandle handle, std::uint8_t* report, std::size_t length) override;
    int Read(HidHandle handle, std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override;
    void Close(HidHandle handle) override;
    int BatteryLevel(const std::string& path) override;

private:
    friend class SimDevice;
    struct OpenHandle;
    struct Impl;
    void PushInput(SimDevice& device, std::vector<std::uint8_t> report);
    void PushInputLocked(SimDevice& device, std::vector<std::uint8_t> report);
    std::unique_ptr<Impl> impl_;
};

// A simulated Bluetooth LE bridge: records the texts it is given and answers with fixed values.
class SimBleBridge : public BleBridge {
public:
    bool Connect(const std::string& names, std::int32_t windowHandle,
                 std::int32_t messageNumber) override;
    bool GetStatus(std::int16_t& status) override;
    bool SendHexReport(const std::string& text, std::int16_t& result) override;

    std::vector<std::string> Texts() const;
    std::string ConnectNames() const;
    int ConnectCount() const;
    std::int16_t sendAnswer = 1;  // what SendHexReport gives back
    std::int16_t status = 1;
    bool failCalls = false;  // every call reports a failure

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    std::string names_;
    int connects_ = 0;
};

// Installs a fresh simulator for one scope and restores hidraw afterwards.
class ScopedSimulator {
public:
    ScopedSimulator() : sim_(Simulator::Install()) {}
    ~ScopedSimulator() { Simulator::Uninstall(); }
    Simulator* operator->() const { return sim_.get(); }
    Simulator& operator*() const { return *sim_; }

private:
    std::shared_ptr<Simulator> sim_;
};

// Reads TALQ_SIMULATE (a comma-separated list of "keyboard", "dongle", "mouse", "ble" (the
// keyboard paired over Bluetooth LE), each optionally
// followed by ":off" for a radio link that is down, ":denied" for a device this user may not
// open (no udev rule) or ":<battery answer>"); when it names at least one device, installs a
// simulator with those devices and returns it, else null and the program keeps hidraw.
std::shared_ptr<Simulator> InstallSimulatorFromEnvironment();
