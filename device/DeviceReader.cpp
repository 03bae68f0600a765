/*
 * Turns the raw input reports of keyboards and mice into events on a queue and calls to a host.
 * Each running reader has a thread that polls one HID handle and passes what arrives to its own
 * decoder, which first brings the link's radio state up to date and then decodes buttons, keys or
 * the knob. Reports that came over Bluetooth LE enter at the shared keyboard decoding and skip the
 * radio step. The last known button and key states are shared between decoders under one mutex,
 * which is released before the host is called. Readers may be started repeatedly; stopping them
 * waits for their threads.
 */
#include "device/DeviceReader.h"

#include <chrono>

#include "device/DeviceEvents.h"
#include "device/DeviceLink.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"

namespace {

constexpr std::uint8_t kPressReportId = 5;
constexpr int kFnKeyCode = 0xF1;
constexpr int kNoFunction = 0xFF;
constexpr std::size_t kReadBufferSize = 256;
// Also bounds how long a silent reader takes to notice that it should stop.
constexpr int kReadTimeoutMs = 100;

bool IsProfileCode(int c) {
    return c >= 0x138 && c <= 0x13A;
}
bool IsKnobLightingCode(int c) {
    return (c >= 0x132 && c <= 0x135) || (c >= 0x13F && c <= 0x142);
}
// Wider than the knob's set: 0x146 pushes an event when a key gives it and nothing when the knob
// does.
bool IsKeyLightingCode(int c) {
    return IsKnobLightingCode(c) || (c >= 0x145 && c <= 0x148);
}

}  // namespace

// The key map is turned round, from the number in the file to the zero-based entry: K3_MAP=5 gives
// keyMap[5] = 2. When two entries hold the same number the lower one stays, because emplace does
// not overwrite. The LED map keeps the file's direction.
DeviceKeyLedMap LoadDeviceKeyLedMap(const std::string& deviceFolder) {
    const std::string file = deviceFolder + "/Config/DeviceFeature.ini";
    DeviceKeyLedMap maps;
    for (int j = 1; j <= 16; ++j)
        maps.keyMap.emplace(IniReadInt(file, "KEYMAP", "K" + std::to_string(j) + "_MAP"), j - 1);
    for (int i = 0; i <= 13; ++i)
        maps.ledMap.emplace(i, IniReadInt(file, "LEDMAP", "LED" + std::to_string(i) + "_MAP"));
    return maps;
}

// A record without a link gets one of its own, so link_ can be used without a null check; its
// radio state is then known to this decoder alone.
DeviceReportDecoder::DeviceReportDecoder(int recordIndex, const DeviceRecord& record,
                                         DeviceReaderHost& host, DeviceEventQueue& queue,
                                         ReaderKeyState& keys)
    : index_(recordIndex),
      type_(record.DevType),
      isUSB_(record.isUSB),
      folder_(DuiToUtf8(record.DevFolder)),
      link_(record.Link ? record.Link
                        : std::make_shared<DeviceLink>(record.DevType == kDeviceTypeKeyboard
                                                           ? KeyBank::Keyboard
                                                           : KeyBank::Mouse)),
      host_(host),
      queue_(queue),
      keys_(keys) {}

void DeviceReportDecoder::Push(int type, int value, int code) {
    queue_.Push(DeviceEvent{index_, type, value, code});
}

// Empty reports end here, so the handlers may read byte 0 unchecked. A device of another type is
// ignored.
void DeviceReportDecoder::Handle(const std::uint8_t* report, std::size_t length) {
    if (!report || length == 0) return;
    if (type_ == kDeviceTypeMouse)
        HandleMouse(report, length);
    else if (type_ == kDeviceTypeKeyboard)
        HandleKeyboard(report, length);
}

// The radio state is updated before the report ID is looked at. Over USB the first report of any
// kind marks the link as up.
void DeviceReportDecoder::HandleMouse(const std::uint8_t* r, std::size_t n) {
    if (isUSB_) {
        if (link_->RadioUp() == 0) {
            link_->SetRadioUp(1);
            host_.Send(MSG_MOUSE_LINK, 1, 0);
        }
    } else if (n >= 2 && r[1] != link_->RadioUp()) {
        link_->SetRadioUp(r[1]);
        host_.Send(MSG_MOUSE_LINK, 1, 1);
        if (r[1] == 0 && !host_.BleConnectAttempted()) host_.ConnectBle();
    }
    // The mouse's own link decides; the keyboard's says nothing about a mouse alone.
    if (r[0] != kPressReportId || !link_->RadioUp() || n < 10) return;

    // Sixteen buttons, low byte first: r[2] = 0x10 is bit 4, which is looked up as number 5 in the
    // key map.
    const unsigned bits = r[2] | (r[3] << 8);
    for (int b = 0; b < 16; ++b) {
        const std::uint8_t now = (bits >> b) & 1;
        {
            // Held only to compare and store one button, so that neither the file access nor the
            // host calls below run under the lock.
            std::lock_guard<std::mutex> lock(keys_.mutex);
            if (keys_.mouseButtons[b] == now) continue;
            keys_.mouseButtons[b] = now;
        }
        if (now) continue;  // presses push nothing
        const DeviceKeyLedMap maps = LoadDeviceKeyLedMap(userfiles::MouseFolder(folder_));
        host_.SetMouseKeyLedMap(maps);
        const auto it = maps.keyMap.find(b + 1);
        // A button the file does not map uses its own bit number.
        const int page = it != maps.keyMap.end() ? it->second : b;
        // The button's function picks the byte of this release report that goes out and its event
        // type: r[8] with type 1, r[6] with 2, r[9] with 3, r[7] with 4. Other functions push
        // nothing.
        switch (host_.MouseButtonFunction(page)) {
            case 6:
            case 11:
            case 12:
                // Stage 0 and stages past the eighth are not stages; the report is wrong.
                if (r[8] >= 1 && r[8] <= 8 && host_.MouseDpiStageEnabled(r[8] - 1)) {
                    TALQ_LOG(LogCat::Device, "mouse: DPI stage " << int{r[8]});
                    Push(1, b, r[8]);
                }
                break;
            case 22:
            case 23:
            case 24:
            case 25:
            case 26:
                Push(2, b, r[6]);
                break;
            case 16:
            case 21:
                Push(3, b, r[9]);
                break;
            case 10:
                Push(4, b, r[7]);
                break;
            default:
                break;
        }
    }
}

void DeviceReportDecoder::HandleKeyboard(const std::uint8_t* r, std::size_t n) {
    link_->UseBle(false);  // a wired report arrived
    if (isUSB_) {
        if (link_->RadioUp() == 0) {
            link_->SetRadioUp(1);
            host_.Send(MSG_KB_LINK, 1, 0);
        }
    } else if (n >= 2 && (r[1] & 1) != link_->RadioUp()) {
        // Only bit 0 of byte 1 is the radio state; the upper four bits are the report kind. 0x31
        // is kind 3 with the radio up.
        link_->SetRadioUp(r[1] & 1);
        host_.Send(MSG_KB_LINK, 1, 1);
        if (link_->RadioUp() == 0 && !host_.BleConnectAttempted()) host_.ConnectBle();
    }
    if (r[0] != kPressReportId || !link_->RadioUp() || n < 2) return;
    // The marks are copied out, decoded on and stored back, because DecodeKeyboard takes the same
    // non-recursive mutex itself and would deadlock if it were held across the call.
    FnMarks marks;
    {
        std::lock_guard<std::mutex> lock(keys_.mutex);
        marks = FnMarks{keys_.fnHeld, keys_.fnAtLastPress};
    }
    DecodeKeyboard(r, n, marks, true);
    std::lock_guard<std::mutex> lock(keys_.mutex);
    keys_.fnHeld = marks.held;
    keys_.fnAtLastPress = marks.atLastPress;
}

// The caller keeps the Fn marks from one report to the next. Here the knob gives its normal code
// even while Fn is held, and neither report ID nor radio state is checked.
void DeviceReportDecoder::HandleBleKeyboard(const std::uint8_t* report, std::size_t length,
                                            FnMarks& marks) {
    if (!report || length < 2) return;
    DecodeKeyboard(report, length, marks, false);
}

// The marks belong to the one thread that decodes for them (a reader, or the UI thread for the
// Bluetooth LE reports); the key states are shared by all and taken under the lock.
void DeviceReportDecoder::DecodeKeyboard(const std::uint8_t* r, std::size_t n, FnMarks& marks,
                                         bool knobFollowsFn) {
    // Kind 4 is the knob and kind 3 a slot, effect or reset notice; any other value is taken as
    // the key matrix.
    const int kind = r[1] >> 4;
    if (kind == 4) {
        if (n < 3) return;
        // Bit 7 is the direction and the rest the step count: 0x83 is three steps up. Only
        // lighting events carry the count.
        const bool up = (r[2] & 0x80) != 0;
        const int steps = r[2] & 0x7F;
        int normal = 0, fn = 0;
        if (!host_.KnobKey(up, normal, fn)) return;
        const int code = knobFollowsFn && marks.held ? fn : normal;
        if (IsProfileCode(code))
            Push(2, -1, code);
        else if (IsKnobLightingCode(code))
            Push(3, steps, code);
        return;
    }
    if (kind == 3) {
        if (n < 5) return;
        // A reset notice ends the decoding; its slot and effect bytes are not used.
        if (r[2] != 0) {
            host_.OnKeyboardFactoryReset();
            return;
        }
        const int mode = host_.LightingModeForEffect(r[4]);
        if (r[3] >= host_.KeyboardSlotCount()) return;  // no such slot
        bool saidBefore = false;
        {
            std::lock_guard<std::mutex> lock(keys_.mutex);
            saidBefore = keys_.keyboardSlot == r[3];
            keys_.keyboardSlot = r[3];
        }
        // A slot the keyboard names anew is passed on even when the page shows it already: the
        // page may be about to leave it for an older answer (the start's read of the slot, taken
        // before the keyboard's own key moved it), and this report is what makes it stay.
        if (!saidBefore || r[3] != host_.KeyboardSlot()) {
            {
                std::lock_guard<std::mutex> lock(keys_.mutex);
                // Set before the host hears of the change, so that the next key change to be
                // decoded is already covered.
                keys_.ignoreNextKeys = true;
            }
            host_.OnKeyboardSlotChanged(r[3], mode);
        } else if (mode != host_.KeyboardLedMode()) {
            {
                std::lock_guard<std::mutex> lock(keys_.mutex);
                keys_.ignoreNextKeys = true;
            }
            host_.OnKeyboardModeChanged(mode);
        }
        return;
    }
    // Two leading bytes and twenty rows of eight keys. Row 3, column 5 is bit 5 of r[5] and is
    // stored at index 29.
    if (n < 22) return;
    for (int row = 0; row < 20; ++row) {
        for (int col = 0; col < 8; ++col) {
            const std::uint8_t now = (r[2 + row] >> col) & 1;
            int code = 0;
            {
                std::lock_guard<std::mutex> lock(keys_.mutex);
                std::uint8_t& stored = keys_.keys[row * 8 + col];
                if (stored == now) continue;
                stored = now;
                // Swallows a single change. The new state is stored first, so a swallowed press is
                // not seen again in the next report, while its release is still decoded.
                if (keys_.ignoreNextKeys) {
                    keys_.ignoreNextKeys = false;
                    continue;
                }
            }
            int normal = kNoFunction, fn = kNoFunction;
            // An unknown position gets a code outside the profile and lighting ranges, so it
            // pushes nothing.
            if (!host_.KeyAtMatrix(row, col, normal, fn)) normal = fn = kNoFunction;
            {
                std::lock_guard<std::mutex> lock(keys_.mutex);
                if (now) {
                    // Fn counts as it was at the last press, not at the release: Fn down, key
                    // down, Fn up, key up still yields the key's Fn code.
                    if (normal == kFnKeyCode)
                        marks.held = true;
                    else
                        marks.atLastPress = marks.held;
                    continue;
                }
                if (normal == kFnKeyCode) {
                    marks.held = false;
                    continue;
                }
                code = marks.atLastPress ? fn : normal;
            }
            if (IsProfileCode(code))
                Push(2, -1, code);
            else if (IsKeyLightingCode(code))
                Push(3, -1, code);
        }
    }
}

// May be called again whenever the records change: ended readers are cleared away, and a record
// whose index and handle already have a reader is left alone.
void DeviceReaders::Start(const std::vector<DeviceRecord>& records) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = readers_.begin(); it != readers_.end();) {
        // Run sets this flag as its last step, so the join hardly waits.
        if ((*it)->finished) {
            (*it)->thread.join();
            it = readers_.erase(it);
        } else {
            ++it;
        }
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const DeviceRecord& rec = records[i];
        if (!rec.Connected || !IsHidHandleOpen(rec.ReadHandle)) continue;
        bool running = false;
        for (const auto& r : readers_)
            running = running || (r->index == static_cast<int>(i) && r->handle == rec.ReadHandle);
        if (running) continue;
        auto reader = std::make_unique<Reader>();
        reader->index = static_cast<int>(i);
        reader->handle = rec.ReadHandle;
        Reader& ref = *reader;
        TALQ_LOG(LogCat::Device, "reader thread started for device " << i);
        // The thread refers to the Reader on the heap, whose address stays the same when the
        // vector grows, and has its own copy of the record.
        reader->thread = std::thread([this, &ref, rec] { Run(ref, rec); });
        readers_.push_back(std::move(reader));
    }
}

// The list is taken out under the lock and joined without it, so other calls are not held up. All
// readers are told to stop before the first join, so their waits overlap. Must not be called from
// a reader's own thread, host callbacks included, as that thread would join itself.
void DeviceReaders::StopAll() {
    std::vector<std::unique_ptr<Reader>> readers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        readers.swap(readers_);
    }
    for (auto& r : readers) r->stop = true;
    for (auto& r : readers)
        if (r->thread.joinable()) r->thread.join();
}

// Ended readers stay in the list until the next Start or StopAll, so they are left out of the
// count.
std::size_t DeviceReaders::Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const auto& r : readers_) n += r->finished ? 0 : 1;
    return n;
}

void DeviceReaders::Run(Reader& reader, DeviceRecord record) {
    DeviceReportDecoder decoder(reader.index, record, host_, queue_, keys_);
    if (record.DevType == kDeviceTypeKeyboard) {
        // A keyboard that comes (back) has named no slot yet.
        std::lock_guard<std::mutex> lock(keys_.mutex);
        // With -1 stored, the first valid slot report counts as new and reaches the host.
        keys_.keyboardSlot = -1;
    }
    // A missing or oversized report length falls back to the whole buffer, so a read cannot run
    // past it.
    std::size_t length = record.InputCaps.inputReportLength;
    if (length == 0 || length > kReadBufferSize) length = kReadBufferSize;
    std::uint8_t buffer[kReadBufferSize];
    while (!reader.stop) {
        const int n = HidRead(reader.handle, buffer, length, kReadTimeoutMs);
        if (n < 0) break;  // the device went away or its handle was closed
        if (n > 0) decoder.Handle(buffer, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reader.finished = true;
}
