/*
 * Simulates HID keyboards, dongles and mice in memory behind the HID backend interface. SetFeature
 * decodes a command, changes the device's state or prepares an answer, and GetFeature fetches that
 * answer; key, knob, mouse and link events are queued for open input handles, where Read waits for
 * them. One mutex in Impl guards the devices, handles and log, so code that already holds it must
 * use PushInputLocked instead of PushInput. Failures, unplugging and slot keys can be scheduled on
 * a device and take effect inside later feature calls. SimBleBridge records its calls under a
 * mutex of its own, and the environment function builds a whole set of devices from one variable.
 */
#include "sim/Simulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace {
constexpr std::uint8_t kInputReportId = 5;
// Nine header bytes (0 to 8) and at most 32 payload bytes: 9 + 32 = 41.
constexpr std::size_t kReportLength = 41;

// The values are also the last digit of a path, "#col00" to "#col02". TryOpen counts through them
// from first to last, so they must stay consecutive.
enum Collection { kStandard = 0, kVendorInput = 1, kVendorFeature = 2 };

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Names have to be lower case: TryOpen lowers the wanted path but compares it with the name as it
// stands, so a capital letter here would make a device impossible to open.
const char* BaseName(SimDeviceKind kind) {
    switch (kind) {
        case SimDeviceKind::Keyboard:
            return "keyboard";
        case SimDeviceKind::KeyboardDongle:
            return "dongle";
        case SimDeviceKind::Mouse:
            return "mouse";
        case SimDeviceKind::BleKeyboard:
            return "blekeyboard";
    }
    return "device";
}

bool IsKeyboardKind(SimDeviceKind kind) {
    // Dongles and BLE keyboards count as keyboards; they share the banks, the key bits and the
    // report layout.
    return kind != SimDeviceKind::Mouse;
}

// Copies n bytes into a region of a buffer; false when they would not fit.
bool Store(std::vector<std::uint8_t>& region, int address, const std::uint8_t* data, int n) {
    // The signs are tested before the sum is made unsigned. In a region of 640 bytes, 8 bytes at
    // 632 just fit and 8 at 633 are refused, with nothing copied.
    if (address < 0 || n < 0 || static_cast<std::size_t>(address) + n > region.size()) {
        return false;
    }
    std::memcpy(region.data() + address, data, n);
    return true;
}
}  // namespace

// One open of one collection. Each handle has its own input queue, so two readers of the same
// device both get a report. The device pointer stays good after unplugging, because devices are
// flagged and not removed from the list.
struct Simulator::OpenHandle {
    SimDevice* device = nullptr;
    int collection = 0;
    std::deque<std::vector<std::uint8_t>> input;
};

// The mutex covers these members and also the private fields of the devices. Devices are held by
// pointer, so the references that AddDevice hands out stay valid when the vector grows.
struct Simulator::Impl {
    mutable std::mutex mutex;
    std::condition_variable inputArrived;
    std::vector<std::unique_ptr<SimDevice>> devices;
    std::map<HidHandle, OpenHandle> handles;
    // Handles whose device was unplugged while they were open, until they are closed.
    std::map<HidHandle, SimDevice*> stale;
    // Counts up and is not reused, so an old handle cannot come to mean a later open.
    HidHandle nextHandle = 1;
    std::vector<SimLogEntry> log;

    // The caller holds the mutex. Handles move to stale instead of vanishing, so that later
    // feature calls on them can answer ENODEV; input still queued on them is lost.
    void DropHandlesOf(SimDevice* device) {
        for (auto it = handles.begin(); it != handles.end();) {
            if (it->second.device == device) {
                stale[it->first] = device;
                it = handles.erase(it);
            } else {
                ++it;
            }
        }
        // Wakes blocked readers, which then find their handle gone and return -1 instead of
        // sleeping to their deadline.
        inputArrived.notify_all();
    }
};

// ---- SimDeviceState ---------------------------------------------------------------------------

SimDeviceState::SlotMemory SimDeviceState::MemoryOf(int s) const {
    // The slot in force has its memory in the live fields, and its slotMemory entry is empty after
    // a switch, so it must be answered from the live side. Other numbers outside 0 to 3 give empty
    // memory.
    if (s == slot) return {keyBanks, knobBanks, lighting, macroSlots};
    if (s < 0 || s > 3) return {};
    return slotMemory[s];
}

// Switching from 0 to 2 moves the live banks, lighting and macros into slotMemory[0] and brings
// slotMemory[2] into the live fields, so commands always work on the live fields without asking
// for the slot. The caller holds the simulator's mutex.
void SimDeviceState::ChangeSlot(std::uint8_t s) {
    // There is nothing to exchange for the same slot or a number above 3; only the number is
    // recorded.
    if (s == slot || s > 3) {
        slot = s;
        return;
    }
    if (slot <= 3) {
        SlotMemory& left = slotMemory[slot];
        left.keyBanks = std::move(keyBanks);
        left.knobBanks = std::move(knobBanks);
        left.lighting = std::move(lighting);
        left.macroSlots = std::move(macroSlots);
    }
    SlotMemory& taken = slotMemory[s];
    keyBanks = std::move(taken.keyBanks);
    knobBanks = std::move(taken.knobBanks);
    lighting = std::move(taken.lighting);
    macroSlots = std::move(taken.macroSlots);
    // Puts the entry into a defined empty state after its vectors were moved out.
    taken = {};
    slot = s;
}

// ---- SimDevice --------------------------------------------------------------------------------

SimDevice::SimDevice(Simulator* owner, SimDeviceKind kind, std::string name, int index)
    : owner_(owner), kind_(kind), name_(std::move(name)), index_(index) {
    if (IsKeyboardKind(kind)) {
        // Two key banks of 160 * 4 = 640 bytes and two knob banks of 16 bytes, all zero. They must
        // be filled before the loop below, which copies them into the other slots; the current
        // slot gets no copy because its memory is live.
        state_.keyBanks.assign(2, std::vector<std::uint8_t>(160 * 4, 0));
        state_.knobBanks.assign(2, std::vector<std::uint8_t>(4 * 4, 0));
        for (int s = 0; s < 4; ++s)
            if (s != state_.slot)
                state_.slotMemory[s] = {state_.keyBanks, state_.knobBanks, state_.lighting,
                                        state_.macroSlots};
    } else {
        // A mouse has one bank of 64 bytes and no copies per slot, so the write command and the
        // mouse's reports set its slot number directly.
        state_.keyBanks.assign(1, std::vector<std::uint8_t>(16 * 4, 0));
    }
}

std::uint16_t SimDevice::ProductId() const {
    switch (kind_) {
        case SimDeviceKind::Keyboard:
            return kTalqK104ProductId;
        case SimDeviceKind::KeyboardDongle:
            return kTalqDongleProductId;
        case SimDeviceKind::Mouse:
            return kTalqM8ProductId;
        case SimDeviceKind::BleKeyboard:
            return kTalqK104BleProductId;
    }
    return 0;
}

// Must spell the same text as Enumerate and TryOpen build: the digit is kVendorInput here and
// kVendorFeature below.
std::string SimDevice::InputPath() const {
    return "sim:" + name_ + "#col01";
}
std::string SimDevice::FeaturePath() const {
    return "sim:" + name_ + "#col02";
}

SimDeviceState SimDevice::State() const {
    std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
    // A copy made under the lock, so the caller sees one consistent moment while other threads go
    // on sending.
    return state_;
}

void SimDevice::ModifyState(const std::function<void(SimDeviceState&)>& change) {
    std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
    // The callback runs with the mutex held. The mutex is not recursive, so calling State,
    // PressKey or another locking method from inside would deadlock.
    change(state_);
}

// The next k fetches that would otherwise succeed bring only the report id and zeros. The prepared
// answer is kept: with k = 2 the third fetch delivers it.
void SimDevice::SetNotReadyFetches(int k) {
    std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
    notReady_ = k;
}

// A positive n refuses the next n well-formed SetFeature calls, a negative one refuses them until
// this is set again, and 0 turns it off. Reports that are malformed anyway do not use up the
// count.
void SimDevice::FailSets(int n) {
    std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
    failSets_ = n;
}

// Counts as FailSets does, for fetches on the feature collection with a large enough buffer.
void SimDevice::FailGets(int n) {
    std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
    failGets_ = n;
}

// Counts SetFeature calls on open handles of this device, refused ones included. The nth call is
// still carried out and logged, and then the device goes; with n = 1 that is the very next call.
void SimDevice::UnplugAfterSets(int n) {
    std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
    unplugAfter_ = n;
}

// After the nth SetFeature call the device switches to slot and sends a state report, as if the
// user had pressed the slot key between two commands.
void SimDevice::SlotKeyAfterSets(int n, std::uint8_t slot) {
    std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
    slotKeyAfter_ = n;
    slotKeyTo_ = slot;
}

// Works once, on the next slot read that is accepted. The answer is prepared before the switch, so
// the host fetches the old slot number while the device is already on the new one.
void SimDevice::SlotKeyAfterSlotRead(std::uint8_t slot) {
    std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
    slotKeyOnSlotRead_ = slot;
}

// Looked at when a path is opened; handles that are open already go on working.
void SimDevice::DenyAccess(bool denied) {
    std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
    denied_ = denied;
}

// Queued answers are handed out in order, ahead of not-ready fetches and of the prepared answer.
// GetFeature cuts or pads them to 41 bytes.
void SimDevice::SetNextAnswer(const std::vector<std::uint8_t>& report) {
    std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
    forcedAnswers_.push_back(report);
}

// The caller holds the mutex. Keyboards carry the report kind in the high half of byte 1 and the
// link in bit 0, so kind 4 with the link up is 0x41 and kind 3 is 0x31. A mouse has just the link
// there.
std::vector<std::uint8_t> SimDevice::BaseReport(std::uint8_t kindNibble) const {
    std::vector<std::uint8_t> report(kSimInputReportLength, 0);
    report[0] = kInputReportId;
    if (IsKeyboardKind(kind_)) {
        report[1] = static_cast<std::uint8_t>((kindNibble << 4) | (linkUp_ ? 1 : 0));
    } else {
        report[1] = linkUp_ ? 1 : 0;
    }
    return report;
}

// A report carries the whole set of held keys, one byte per row and one bit per column: row 2,
// column 3 sets 0x08 in report byte 4. A position outside 20 rows and 8 columns sends nothing.
void SimDevice::PressKey(int row, int column) {
    std::vector<std::uint8_t> report;
    {
        // The inner block ends the lock before PushInput, which takes the same mutex again.
        std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
        if (row < 0 || row >= 20 || column < 0 || column >= 8) return;
        keyBits_[row] |= static_cast<std::uint8_t>(1u << column);
        report = BaseReport(0);
        std::memcpy(report.data() + 2, keyBits_, sizeof(keyBits_));
    }
    owner_->PushInput(*this, std::move(report));
}

void SimDevice::ReleaseKey(int row, int column) {
    std::vector<std::uint8_t> report;
    {
        std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
        if (row < 0 || row >= 20 || column < 0 || column >= 8) return;
        // Clears this one bit, so other held keys stay in the report. Releasing a key that was not
        // down still sends a report.
        keyBits_[row] &= static_cast<std::uint8_t>(~(1u << column));
        report = BaseReport(0);
        std::memcpy(report.data() + 2, keyBits_, sizeof(keyBits_));
    }
    owner_->PushInput(*this, std::move(report));
}

void SimDevice::TurnKnob(bool up, int steps) {
    std::vector<std::uint8_t> report;
    {
        std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
        report = BaseReport(4);
        // Bit 7 is the direction and the low seven bits are the count: three steps up give 0x83
        // and three down 0x03. Counts above 127 wrap, so 130 becomes 2.
        report[2] = static_cast<std::uint8_t>((up ? 0x80 : 0) | (steps & 0x7F));
    }
    owner_->PushInput(*this, std::move(report));
}

void SimDevice::SendStateReport(std::uint8_t reset, std::uint8_t slot, std::uint8_t effect) {
    std::vector<std::uint8_t> report;
    {
        std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
        // A report with another reset value is only sent and leaves the stored slot alone. For 0
        // the state changes under the same lock that builds the report, before a reader can see
        // it.
        if (reset == 0) {
            if (IsKeyboardKind(kind_)) {
                state_.ChangeSlot(slot);
            } else {
                state_.slot = slot;
            }
        }
        report = BaseReport(3);
        report[2] = reset;
        report[3] = slot;
        report[4] = effect;
    }
    owner_->PushInput(*this, std::move(report));
}

void SimDevice::SendMouseReport(std::uint16_t buttons, std::uint8_t profile, std::uint8_t rate,
                                std::uint8_t dpiStage, std::uint8_t lighting) {
    std::vector<std::uint8_t> report;
    {
        std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
        state_.slot = profile;
        report = BaseReport(0);
        // The buttons go low byte first: 0x0102 becomes 02 01. Bytes 4 and 5 stay zero.
        report[2] = static_cast<std::uint8_t>(buttons & 0xFF);
        report[3] = static_cast<std::uint8_t>(buttons >> 8);
        report[6] = profile;
        report[7] = rate;
        report[8] = dpiStage;
        report[9] = lighting;
    }
    owner_->PushInput(*this, std::move(report));
}

void SimDevice::SetLink(bool up) {
    std::vector<std::uint8_t> report;
    {
        std::lock_guard<std::mutex> lock(owner_->impl_->mutex);
        // The link is kept twice: linkUp_ goes into input reports, and linkState into the answer
        // to command 0x81. Both change together so that the two ways of asking agree.
        linkUp_ = up;
        state_.linkState = up ? 1 : 0;
        report = BaseReport(0);
        if (IsKeyboardKind(kind_)) std::memcpy(report.data() + 2, keyBits_, sizeof(keyBits_));
    }
    owner_->PushInput(*this, std::move(report));
}

void SimDevice::InjectInput(const std::vector<std::uint8_t>& report) {
    // The bytes go out as given, without a check of id or length, and the device's state does not
    // follow them.
    owner_->PushInput(*this, report);
}

// ---- device behaviour -------------------------------------------------------------------------

namespace {

// Applies one write command to a device's state; false when the device cannot hold it.
bool ApplyWrite(SimDeviceState& s, bool keyboard, std::uint8_t cmd, std::uint8_t sub, int addr,
                int len, const std::uint8_t* p) {
    // SetFeature has already limited len to 32, so p holds that many bytes. Each case tests its
    // lengths and ranges before it stores, so a refused command leaves the state unchanged.
    switch (cmd) {
        case 0x02:
            switch (sub) {
                case 1:
                    // addr is a byte offset to a two-byte stamp, so it must be even and at most 6:
                    // 6 means stamps[3].
                    if (len != 2 || addr % 2 != 0 || addr / 2 > 3) return false;
                    // Stamps travel high byte first, unlike the times below: 01 02 is 0x0102.
                    s.stamps[addr / 2] = static_cast<std::uint16_t>(p[0] << 8 | p[1]);
                    return true;
                case 2:
                    if (len < 1 || p[0] > 3) return false;
                    // A keyboard changes its banks along with the slot; for a mouse the number is
                    // all that changes.
                    if (keyboard) {
                        s.ChangeSlot(p[0]);
                    } else {
                        s.slot = p[0];
                    }
                    return true;
                case 3:
                    if (len < 2) return false;
                    // Low byte first: 2C 01 is 300.
                    s.sleepSeconds = static_cast<std::uint16_t>(p[0] | p[1] << 8);
                    return true;
                case 4:
                    if (len < 2) return false;
                    s.powerDownSeconds = static_cast<std::uint16_t>(p[0] | p[1] << 8);
                    return true;
                case 5:
                    if (len < 1) return false;
                    s.sensorOptions = p[0];
                    return true;
                case 6:
                    if (len < 1) return false;
                    s.liftOffCode = p[0];
                    return true;
                default:
                    return false;
            }
        case 0x03:
            if (len < 1) return false;
            s.rateCode = p[0];
            return true;
        case 0x04:
            // sub picks the bank and addr is the byte offset in it. A write that would run over
            // the end is refused whole by Store.
            if (sub >= s.keyBanks.size()) return false;
            return Store(s.keyBanks[sub], addr, p, len);
        case 0x05:
            if (!keyboard || sub >= s.knobBanks.size()) return false;
            return Store(s.knobBanks[sub], addr, p, len);
        case 0x06:
            // The length is 2 single bytes, 8 values of two bytes and 2 bytes of levels: 2 + 16 +
            // 2 = 20. The last value (j = 7) sits in bytes 16 and 17.
            if (len != 20) return false;
            s.dpiMask = p[0];
            s.dpiCurrent = p[1];
            for (int j = 0; j < 8; ++j) {
                s.dpiValues[j] = static_cast<std::uint16_t>(p[2 + 2 * j] | p[3 + 2 * j] << 8);
            }
            s.dpiLevels = static_cast<std::uint16_t>(p[18] | p[19] << 8);
            return true;
        case 0x07:
            if (len != 24) return false;
            std::memcpy(s.colourTable, p, 24);
            return true;
        case 0x08:
            if (sub >= s.macroSlots.size()) return false;
            return Store(s.macroSlots[sub], addr, p, len);
        case 0x09:
            return Store(s.lighting, addr, p, len);
        case 0x0A:
            if (len < 1) return false;
            if (sub == 1) {
                s.value1 = p[0];
                return true;
            }
            if (sub == 5) {
                s.value5 = p[0];
                return true;
            }
            return false;
        case 0x70:
            // The exact length is part of the test because the copy goes into a fixed array of
            // that size.
            if (sub == 1 && len == 8) {
                std::memcpy(s.data70_1, p, 8);
                return true;
            }
            if (sub == 2 && len == 16) {
                std::memcpy(s.data70_2, p, 16);
                return true;
            }
            return false;
        case 0x71:
            if (len != 8) return false;
            std::memcpy(s.data71, p, 8);
            return true;
        default:
            return false;
    }
}

// The payload a device answers a read command with; false when it has no answer.
bool AnswerRead(const SimDeviceState& s, std::uint8_t cmd, std::uint8_t sub, int addr, int len,
                std::vector<std::uint8_t>& out) {
    auto region = [&](const std::vector<std::uint8_t>& r) {
        // At most 32 bytes fit behind the report header. A range that passes the end is refused,
        // not shortened: 32 bytes at 630 of a 640-byte bank give no answer.
        const int n = std::min(len, 32);
        if (addr < 0 || static_cast<std::size_t>(addr) + n > r.size()) return false;
        out.assign(r.begin() + addr, r.begin() + addr + n);
        return true;
    };
    // A read command is the matching write command with bit 7 set: 0x04 writes the key banks and
    // 0x84 reads them, 0x70 goes with 0xF0. 0x81 has no write beside it.
    switch (cmd) {
        case 0x81:
            out = {s.linkState, s.battery, s.chipIndex};
            return true;
        case 0x82:
            switch (sub) {
                case 1:
                    out.clear();
                    for (std::uint16_t stamp : s.stamps) {
                        // High byte first, as the stamp write takes them, so the eight bytes read
                        // back as they were sent.
                        out.push_back(static_cast<std::uint8_t>(stamp >> 8));
                        out.push_back(static_cast<std::uint8_t>(stamp & 0xFF));
                    }
                    return true;
                case 2:
                    out = {s.slot};
                    return true;
                case 3:
                    out = {static_cast<std::uint8_t>(s.sleepSeconds & 0xFF),
                           static_cast<std::uint8_t>(s.sleepSeconds >> 8)};
                    return true;
                case 4:
                    out = {static_cast<std::uint8_t>(s.powerDownSeconds & 0xFF),
                           static_cast<std::uint8_t>(s.powerDownSeconds >> 8)};
                    return true;
                case 5:
                    out = {s.sensorOptions};
                    return true;
                case 6:
                    out = {s.liftOffCode};
                    return true;
                case 7:
                    out = {s.chargeCount};
                    return true;
                default:
                    return false;
            }
        case 0x83:
            out = {s.rateCode};
            return true;
        case 0x84:
            return sub < s.keyBanks.size() && region(s.keyBanks[sub]);
        case 0x85:
            return sub < s.knobBanks.size() && region(s.knobBanks[sub]);
        case 0x86:
            out.assign(20, 0);
            out[0] = s.dpiMask;
            out[1] = s.dpiCurrent;
            for (int j = 0; j < 8; ++j) out[2 + j] = static_cast<std::uint8_t>(s.dpiValues[j]);
            out[10] = static_cast<std::uint8_t>(s.dpiLevels & 0xFF);
            out[11] = static_cast<std::uint8_t>(s.dpiLevels >> 8);
            return true;
        case 0x87:
            out.assign(s.colourTable, s.colourTable + 24);
            return true;
        case 0x88:
            return sub < s.macroSlots.size() && region(s.macroSlots[sub]);
        case 0x89:
            return region(s.lighting);
        case 0x8A:
            if (sub == 1) out = {s.value1};
            if (sub == 5) out = {s.value5};
            return sub == 1 || sub == 5;
        case 0xF0:
            // For another sub nothing is filled in and the return below says there is no answer.
            if (sub == 1) out.assign(s.data70_1, s.data70_1 + 8);
            if (sub == 2) out.assign(s.data70_2, s.data70_2 + 16);
            return sub == 1 || sub == 2;
        case 0xF1:
            out.assign(s.data71, s.data71 + 8);
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- Simulator --------------------------------------------------------------------------------

Simulator::Simulator() : impl_(std::make_unique<Impl>()) {}
// Defined here and not inline because destroying the unique_ptr needs the complete Impl, which
// exists only in this source.
Simulator::~Simulator() = default;

std::shared_ptr<Simulator> Simulator::Install() {
    auto sim = std::make_shared<Simulator>();
    // The backend and the caller refer to the same object, so devices added later through the
    // returned pointer show up in the program.
    SetHidBackend(sim);
    return sim;
}

void Simulator::Uninstall() {
    SetHidBackend(nullptr);
    // A bridge of another type is left in place.
    if (std::dynamic_pointer_cast<SimBleBridge>(BleBridgeObject())) SetBleBridgeObject(nullptr);
}

SimDevice& Simulator::AddDevice(SimDeviceKind kind) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The first keyboard is named "keyboard", the second "keyboard1". Unplugged devices count too,
    // so a name is not given out twice.
    int sameKind = 0;
    for (const auto& d : impl_->devices) {
        if (d->kind_ == kind) ++sameKind;
    }
    std::string name = BaseName(kind);
    if (sameKind > 0) name += std::to_string(sameKind);
    impl_->devices.emplace_back(
        new SimDevice(this, kind, name, static_cast<int>(impl_->devices.size())));
    return *impl_->devices.back();
}

SimDevice* Simulator::Find(SimDeviceKind kind) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (const auto& d : impl_->devices) {
        // Returns the first one added, plugged in or not; later devices of the same kind are
        // reached through the reference from AddDevice.
        if (d->kind_ == kind) return d.get();
    }
    return nullptr;
}

void Simulator::Unplug(SimDevice& device) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The device keeps its state and its place in the list, so Plug brings it back as it was and
    // under the same paths.
    device.plugged_ = false;
    impl_->DropHandlesOf(&device);
}

void Simulator::Plug(SimDevice& device) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Handles from before the unplugging stay dead; the paths have to be opened again.
    device.plugged_ = true;
}

std::vector<SimLogEntry> Simulator::Log() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->log;
}

void Simulator::ClearLog() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->log.clear();
}

std::vector<std::vector<std::uint8_t>> Simulator::SentReports() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<std::vector<std::uint8_t>> sent;
    for (const auto& e : impl_->log) {
        // Refused reports are included, since they did reach the device. Those sent to a device
        // that was already gone are left out.
        if (e.direction == SimDirection::SetFeature && !e.gone) sent.push_back(e.bytes);
    }
    return sent;
}

std::size_t Simulator::SentCount() const {
    return SentReports().size();
}

std::vector<HidCollectionInfo> Simulator::Enumerate() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<HidCollectionInfo> list;
    for (const auto& d : impl_->devices) {
        // An unplugged device disappears from the list, while one with denied access is still
        // listed and fails only when it is opened.
        if (!d->plugged_) continue;
        const std::wstring product = d->kind_ == SimDeviceKind::Keyboard ? L"Talq K104 Keyboard"
                                     : d->kind_ == SimDeviceKind::KeyboardDongle
                                         ? L"Talq 2.4G Receiver"
                                     : d->kind_ == SimDeviceKind::BleKeyboard ? L"Talq K104 BLE"
                                                                              : L"Talq M8 Mouse";
        // One row per collection of a device. On usage page 1, usage 6 is a keyboard and 2 a
        // mouse. The input and feature lengths show which vendor collection to read from and which
        // one takes commands.
        const struct {
            int col;
            std::uint16_t page, usage, input, feature;
        } cols[] = {
            {kStandard, 0x01, static_cast<std::uint16_t>(IsKeyboardKind(d->kind_) ? 6 : 2), 9, 0},
            {kVendorInput, 0xFF00, 1, kSimInputReportLength, 0},
            {kVendorFeature, 0xFF01, 1, 0, kReportLength},
        };
        for (const auto& c : cols) {
            HidCollectionInfo info;
            info.path = "sim:" + d->name_ + "#col0" + std::to_string(c.col);
            info.vendorId = kTalqVendorId;
            info.productId = d->ProductId();
            info.productString = product;
            info.usagePage = c.page;
            info.usage = c.usage;
            info.inputReportLength = c.input;
            info.featureReportLength = c.feature;
            info.interfaceNumber = c.col == kStandard ? 0 : 1;
            info.bus = d->kind_ == SimDeviceKind::BleKeyboard ? HidBus::Bluetooth : HidBus::Usb;
            list.push_back(std::move(info));
        }
    }
    return list;
}

HidHandle Simulator::Open(const std::string& path, HidAccess access) {
    HidOpenError error;
    return TryOpen(path, access, error);
}

HidHandle Simulator::TryOpen(const std::string& path, HidAccess, HidOpenError& error) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The answer when nothing matches. It changes to Denied only after a path has matched, so a
    // caller can tell a refused device from a missing one.
    error = HidOpenError::Absent;
    const std::string wanted = Lower(path);
    for (const auto& d : impl_->devices) {
        if (!d->plugged_) continue;
        for (int col = kStandard; col <= kVendorFeature; ++col) {
            if (wanted == "sim:" + d->name_ + "#col0" + std::to_string(col)) {
                if (d->denied_) {
                    error = HidOpenError::Denied;
                    return kInvalidHidHandle;
                }
                error = HidOpenError::None;
                const HidHandle h = impl_->nextHandle++;
                // Opening the same path twice gives two handles with separate queues.
                impl_->handles[h] = OpenHandle{d.get(), col, {}};
                return h;
            }
        }
    }
    return kInvalidHidHandle;
}

// Handles one command in a fixed order: find the handle, check the report, apply a scheduled
// refusal, carry out the command, log it, and then let a scheduled unplug or slot key happen. The
// order shows in the log, where the input of a slot key follows the command that set it off.
bool Simulator::SetFeature(HidHandle handle, const std::uint8_t* report, std::size_t length) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->handles.find(handle);
    if (it == impl_->handles.end()) {
        // The kernel answers a write to the node of a device that went with ENODEV.
        if (auto s = impl_->stale.find(handle); s != impl_->stale.end()) {
            SimLogEntry entry{SimDirection::SetFeature, s->second->name_,
                              std::vector<std::uint8_t>(report, report + length), false};
            entry.gone = true;
            impl_->log.push_back(std::move(entry));
            // Set after the log entry, because the allocations before it might change errno. A
            // handle that was never opened or is closed already leaves errno alone and is not
            // logged.
            errno = ENODEV;
        }
        return false;
    }
    SimDevice& d = *it->second.device;
    SimLogEntry entry{SimDirection::SetFeature, d.name_,
                      std::vector<std::uint8_t>(report, report + length), true};
    // The length is tested before bytes 0 and 8 are read, so a short report is not read past its
    // end.
    bool ok = it->second.collection == kVendorFeature && length == kReportLength &&
              report[0] == 6 && report[8] <= 32;
    if (ok && d.failSets_ != 0) {
        if (d.failSets_ > 0) --d.failSets_;
        ok = false;
    }
    bool slotAsked = false;
    if (ok) {
        // An accepted command drops the previous answer. A fetch after a write, or after a read
        // the device does not know, therefore brings zeros and not old data.
        d.answer_.clear();
        const std::uint8_t cmd = report[3];
        const std::uint8_t sub = report[5];
        // Low byte first: 80 02 is offset 0x0280, which is 640.
        const int addr = report[6] | report[7] << 8;
        const int len = report[8];
        // Bit 7 marks a read. An unknown read still counts as sent, with no answer prepared,
        // whereas a write that the state cannot take makes the call fail.
        if (cmd & 0x80) {
            std::vector<std::uint8_t> payload;
            slotAsked = cmd == 0x82 && sub == 2;
            if (AnswerRead(d.state_, cmd, sub, addr, len, payload)) {
                d.answer_.assign(kReportLength, 0);
                // The answer repeats the first eight request bytes, so the host can match it to
                // its question. Byte 8 then holds the real payload size, which can differ from the
                // length asked for.
                std::memcpy(d.answer_.data(), report, 8);
                d.answer_[8] = static_cast<std::uint8_t>(payload.size());
                std::memcpy(d.answer_.data() + 9, payload.data(), payload.size());
            }
        } else {
            ok = ApplyWrite(d.state_, IsKeyboardKind(d.kind_), cmd, sub, addr, len, report + 9);
        }
    }
    entry.ok = ok;
    impl_->log.push_back(std::move(entry));
    // The handle just used is erased here as well, so the code below goes on with d and no longer
    // with the iterator.
    if (d.unplugAfter_ > 0 && --d.unplugAfter_ == 0) {
        d.unplugAfter_ = -1;
        d.plugged_ = false;
        impl_->DropHandlesOf(&d);
    }
    // Kind 3 with byte 2 left at 0 is the report of a slot change. The mutex is held, so the
    // Locked variant is needed. On a device that was unplugged just above, the report is dropped.
    auto slotKey = [&](std::uint8_t slot) {
        d.state_.ChangeSlot(slot);
        std::vector<std::uint8_t> state = d.BaseReport(3);
        state[3] = slot;
        PushInputLocked(d, std::move(state));
    };
    if (d.slotKeyAfter_ > 0 && --d.slotKeyAfter_ == 0) {
        d.slotKeyAfter_ = -1;
        slotKey(d.slotKeyTo_);
    }
    // Placed after the answer was built, so the fetched slot number is already out of date. A
    // value of -1 means nothing is scheduled.
    if (slotAsked && d.slotKeyOnSlotRead_ >= 0) {
        slotKey(static_cast<std::uint8_t>(d.slotKeyOnSlotRead_));
        d.slotKeyOnSlotRead_ = -1;
    }
    return ok;
}

// Copies 41 bytes on success even into a larger buffer, and leaves the caller's buffer untouched
// on failure. The fetch is logged either way.
bool Simulator::GetFeature(HidHandle handle, std::uint8_t* report, std::size_t length) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->handles.find(handle);
    if (it == impl_->handles.end()) {
        if (impl_->stale.count(handle)) errno = ENODEV;
        return false;
    }
    SimDevice& d = *it->second.device;
    std::vector<std::uint8_t> answer(kReportLength, 0);
    answer[0] = 6;
    bool ok = it->second.collection == kVendorFeature && length >= kReportLength;
    if (ok && d.failGets_ != 0) {
        if (d.failGets_ > 0) --d.failGets_;
        ok = false;
    }
    if (ok) {
        // Forced answers come first, then not-ready fetches, then the prepared answer. The
        // prepared one is not used up, so fetching twice gives the same bytes until the next
        // accepted command.
        if (!d.forcedAnswers_.empty()) {
            answer = d.forcedAnswers_.front();
            answer.resize(kReportLength, 0);
            d.forcedAnswers_.pop_front();
        } else if (d.notReady_ > 0) {
            --d.notReady_;
        } else if (!d.answer_.empty()) {
            answer = d.answer_;
        }
        std::memcpy(report, answer.data(), kReportLength);
    }
    impl_->log.push_back(SimLogEntry{SimDirection::GetFeature, d.name_, answer, ok});
    return ok;
}

// Returns the number of bytes copied, 0 when the time is up and -1 when the handle is closed or
// its device is gone. The deadline is fixed once, so wake-ups meant for other handles do not
// lengthen the wait. A timeout of 0 or less still delivers input that is already queued.
int Simulator::Read(HidHandle handle, std::uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        // Looked up again in each round, because the wait releases the mutex and the handle may be
        // erased meanwhile.
        auto it = impl_->handles.find(handle);
        if (it == impl_->handles.end()) return -1;
        if (!it->second.input.empty()) {
            std::vector<std::uint8_t> report = std::move(it->second.input.front());
            it->second.input.pop_front();
            // A report longer than the buffer is cut and its remainder lost; the next call starts
            // with the next report.
            const std::size_t n = std::min(capacity, report.size());
            std::memcpy(buffer, report.data(), n);
            return static_cast<int>(n);
        }
        if (impl_->inputArrived.wait_until(lock, deadline) == std::cv_status::timeout) {
            it = impl_->handles.find(handle);
            if (it == impl_->handles.end()) return -1;
            // A report can arrive just as the time runs out. Then the loop goes round once more
            // and delivers it.
            if (it->second.input.empty()) return 0;
        }
    }
}

void Simulator::Close(HidHandle handle) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->handles.erase(handle);
    impl_->stale.erase(handle);
    // A reader blocked on this handle in another thread wakes up and returns -1.
    impl_->inputArrived.notify_all();
}

int Simulator::BatteryLevel(const std::string& path) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const std::string wanted = Lower(path);
    for (const auto& d : impl_->devices) {
        if (!d->plugged_ || d->kind_ != SimDeviceKind::BleKeyboard) continue;
        // The "#" keeps "blekeyboard" from matching "blekeyboard1", while a path of whichever
        // collection will do. Bit 7 is the charging flag and is masked off: 165 gives 37.
        if (wanted.rfind("sim:" + d->name_ + "#", 0) == 0) return d->state_.battery & 0x7F;
    }
    return -1;
}

void Simulator::PushInput(SimDevice& device, std::vector<std::uint8_t> report) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    PushInputLocked(device, std::move(report));
}

// The caller holds the mutex. A report is logged once even when nobody listens, and copied to each
// open input handle of the device; an unplugged device sends nothing.
void Simulator::PushInputLocked(SimDevice& device, std::vector<std::uint8_t> report) {
    if (!device.plugged_) return;
    impl_->log.push_back(SimLogEntry{SimDirection::Input, device.name_, report, true});
    for (auto& [h, open] : impl_->handles) {
        if (open.device == &device && open.collection == kVendorInput) open.input.push_back(report);
    }
    // All readers share one condition variable, so waking a single one might reach a reader of
    // another handle.
    impl_->inputArrived.notify_all();
}

// ---- SimBleBridge -----------------------------------------------------------------------------

bool SimBleBridge::Connect(const std::string& names, std::int32_t, std::int32_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    names_ = names;
    // Names and count are recorded before the outcome is decided, so a call told to fail is
    // counted too.
    ++connects_;
    return !failCalls;
}

bool SimBleBridge::GetStatus(std::int16_t& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The value is written even when the call reports failure.
    value = status;
    return !failCalls;
}

bool SimBleBridge::SendHexReport(const std::string& text, std::int16_t& result) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept even when the call fails, so Texts shows what was attempted.
    texts_.push_back(text);
    result = sendAnswer;
    return !failCalls;
}

std::vector<std::string> SimBleBridge::Texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

std::string SimBleBridge::ConnectNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return names_;
}

int SimBleBridge::ConnectCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connects_;
}

// ---- environment ------------------------------------------------------------------------------

std::shared_ptr<Simulator> InstallSimulatorFromEnvironment() {
    const char* value = std::getenv("TALQ_SIMULATE");
    // Without the variable the current backend stays untouched.
    if (!value) return nullptr;
    // Each entry may carry one setting after a colon: "off" (a dongle or mouse whose radio
    // link is down), "denied" (its opens are refused) or a battery answer 0 to 255 (bit 7
    // charging), e.g. "dongle:37".
    std::vector<std::pair<SimDeviceKind, std::string>> kinds;
    std::string text = value;
    std::size_t start = 0;
    // "keyboard,mouse" is cut at 0 and at 9; the last step sets start past the size and ends the
    // loop. After a trailing comma start equals the size, which gives one empty token that matches
    // nothing.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string token = Lower(text.substr(start, comma - start));
        // A token of blanks becomes empty here, and the next line then erases from 0. Blanks are
        // cut before the colon is looked for, so "mouse : off" leaves "mouse " and is not
        // recognised.
        token.erase(0, token.find_first_not_of(" \t"));
        token.erase(token.find_last_not_of(" \t") + 1);
        std::string setting;
        if (const std::size_t colon = token.find(':'); colon != std::string::npos) {
            setting = token.substr(colon + 1);
            token.erase(colon);
        }
        // Unknown words are passed over, and a repeated word adds another device of that kind.
        if (token == "keyboard") kinds.emplace_back(SimDeviceKind::Keyboard, setting);
        if (token == "dongle") kinds.emplace_back(SimDeviceKind::KeyboardDongle, setting);
        if (token == "mouse") kinds.emplace_back(SimDeviceKind::Mouse, setting);
        if (token == "ble") kinds.emplace_back(SimDeviceKind::BleKeyboard, setting);
        start = comma + 1;
    }
    // Decided before Install, so a value that names no known device does not replace the backend.
    if (kinds.empty()) return nullptr;
    auto sim = Simulator::Install();
    for (const auto& [kind, setting] : kinds) {
        SimDevice& device = sim->AddDevice(kind);
        if (setting == "off") {
            device.SetLink(false);
        } else if (setting == "denied") {
            device.DenyAccess(true);
        } else if (!setting.empty() && setting.size() <= 3 &&
                   setting.find_first_not_of("0123456789") == std::string::npos) {
            // At most three digits get here, so stoi cannot fail or overflow. Values from 256 to
            // 999 are ignored, because the cast to one byte would turn 256 into 0.
            const int battery = std::stoi(setting);
            if (battery <= 255)
                device.ModifyState([&](SimDeviceState& st) {
                    st.battery = static_cast<std::uint8_t>(battery);
                });
        }
    }
    return sim;
}
