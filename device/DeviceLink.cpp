/*
 * Carries requests to one keyboard or mouse, over HID feature reports or through the Bluetooth LE
 * bridge, and reads the answers back. Writes are encoded into commands and each goes through
 * SendLocked, the one place that builds a report; HID reads repeat a request in Ask until a
 * matching answer comes. mutex_ guards the transport and is recursive because requests call each
 * other while holding it. Bridge answers have their own lock, answersMutex_, which is taken after
 * mutex_ when both are needed. CommandCollector encodes ahead of time for Run, and Post queues
 * jobs for the link's own thread.
 */
#include "device/DeviceLink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "device/MacroStream.h"
#include "device/Sleeper.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"

namespace {

// Limits how far OpenByIds goes through the enumerated list; collections of other devices count
// too.
constexpr int kMaxInterfaces = 100;

// Leaves the handle marked as closed, so calling it again on the same variable does nothing.
void CloseHandle(HidHandle& handle) {
    if (IsHidHandleOpen(handle)) HidClose(handle);
    handle = kNoHidHandle;
}

// Pads to two digits: 5 gives "0x05" and 0xAB gives "0xAB".
std::string Hex(int value) {
    std::ostringstream os;
    os << "0x" << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << value;
    return os.str();
}

std::string Bytes(const std::uint8_t* bytes, int count) {
    std::ostringstream os;
    os << std::hex << std::uppercase << std::setfill('0');
    // setw holds for one output only and is set again for each byte. The widening to int matters:
    // a std::uint8_t would print as a character.
    for (int i = 0; i < count; ++i) os << (i ? " " : "") << std::setw(2) << int{bytes[i]};
    return os.str();
}

// A write request in words, as it goes on the wire (commands, the encoded request): its opcode,
// the sub-command its first report carries (the request's sub-operation when nothing goes),
// then what it sets. A lighting effect without a settings record goes as its header alone.
std::string DescribeWrite(const DeviceRequest& r, const std::vector<WireCommand>& commands) {
    std::ostringstream os;
    os << "opcode " << Hex(r.opcode) << " sub "
       << int{commands.empty() ? r.subOp : commands.front().sub};
    switch (r.opcode) {
        case kOpDeviceValues:
            switch (r.subOp) {
                case kSubStamp:
                    os << ", stamp of slot " << int{r.profile} << " = "
                       << (r.profile < 4 ? r.stamps[r.profile] : 0);
                    break;
                case kSubProfile:
                    os << ", current slot " << int{r.profile};
                    break;
                case kSubSleep:
                    os << ", sleep " << r.sleepSeconds << " s";
                    break;
                case kSubSensorOptions:
                    os << ", sensor options " << int{r.sensorOptions};
                    break;
                case kSubLiftOff:
                    os << ", lift-off " << int{r.liftOffCode};
                    break;
                default:
                    break;
            }
            break;
        case kOpReportRate:
            os << ", report rate code " << int{r.rateCode};
            break;
        case kOpKey:
        case kOpKnobKey:
            os << ", " << (r.knobKey ? "knob key " : "key ") << r.keyIndex << " = "
               << Bytes(r.keyRecord, 4);
            break;
        case kOpDpiTable:
            os << ", stages " << Hex(r.stageMask) << ", current stage " << int{r.currentStage};
            break;
        case kOpColourTable:
            os << ", colour table";
            break;
        case kOpMacro:
            os << ", macro slot " << int{r.subOp} << " of key " << r.macroId << ", "
               << r.macro.num << " events";
            break;
        case kOpLighting:
            os << ", lighting mode " << Hex(r.mode);
            // The encoder appends the header and then the record, so more than one command means
            // that the settings were included.
            if (commands.size() > 1)
                os << ", brightness " << int{r.brightness} << ", speed " << int{r.speed}
                   << ", direction " << int{r.direction};
            else if (!commands.empty())
                os << ", header only";
            break;
        default:
            break;
    }
    return os.str();
}

std::string DescribeKeyRun(std::uint16_t keyIndex, std::int32_t length) {
    std::ostringstream os;
    os << "opcode " << Hex(kOpKey) << ", keys " << keyIndex << " to "
       << keyIndex + std::max(length / 4, 1) - 1;
    return os.str();
}

}  // namespace

// Encodes at once, so later changes to the request do not reach the batch. Refused requests are
// added as well, with their result in encoded, so that Run can count and log them.
void CommandCollector::Add(const DeviceRequest& request) {
    CommandStep step;
    step.encoded = EncodeWrite(request, bank_, step.commands);
    if (LogOn(LogCat::Apply)) step.what = DescribeWrite(request, step.commands);
    batch_.push_back(std::move(step));
}

void CommandCollector::AddKeyRun(std::uint16_t keyIndex, const std::uint8_t* records,
                                 std::int32_t length) {
    CommandStep step;
    WireCommand c;
    // The 0 says that this is no knob key. A refused run stays in the batch as a step without
    // commands, which Run counts as a failure.
    step.encoded = EncodeKeyRun(keyIndex, records, 0, length, bank_, c) ? 1 : 0;
    if (step.encoded) step.commands.push_back(c);
    if (LogOn(LogCat::Apply)) step.what = DescribeKeyRun(keyIndex, length);
    batch_.push_back(std::move(step));
}

CommandBatch CommandCollector::Take() {
    CommandBatch out;
    // The swap hands over the steps and leaves the collector empty, ready for the next batch.
    out.swap(batch_);
    return out;
}

DeviceLink::DeviceLink(KeyBank bank) : bank_(bank) {}

// Jobs already queued still run, as RunJobs returns only once its queue is empty. The join comes
// before mutex_ is taken, because those jobs need mutex_ to send and the join would otherwise
// never end.
DeviceLink::~DeviceLink() {
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        stopping_ = true;
    }
    jobsChanged_.notify_all();
    if (worker_.joinable()) worker_.join();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    CloseOpened();
}

// ---- Transport

void DeviceLink::UseHid(HidHandle writeHandle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Another collection (or none) is not the one that went; the same one again, as a
    // device's selection hands it on, is.
    if (writeHandle != hid_) gone_ = false;
    hid_ = writeHandle;
}

HidHandle DeviceLink::WriteHandle() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return hid_;
}

void DeviceLink::SetBridge(std::shared_ptr<BleBridge> bridge) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    bridge_ = std::move(bridge);
}

void DeviceLink::UseBle(bool on) {
    // Under the lock: a request under way finishes on the transport it started on.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ble_ = on;
    if (on) return;
    // A read waiting for the bridge's answer waits no longer: none comes now.
    std::lock_guard<std::mutex> answers(answersMutex_);
    answersChanged_.notify_all();
}

std::uint8_t DeviceLink::Sequence() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return sequence_;
}

// The number is raised before use: after setting 10, the next report carries 11.
void DeviceLink::SetSequence(std::uint8_t sequence) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sequence_ = sequence;
}

int DeviceLink::Opened() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return opened_;
}

HidHandle DeviceLink::OpenedReadHandle() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return openedRead_;
}

HidHandle DeviceLink::TargetLocked() const {
    // Collections opened by IDs take the link's commands while they are open.
    return IsHidHandleOpen(openedWrite_) ? openedWrite_ : hid_;
}

// ---- Single commands

int DeviceLink::Send(const WireCommand& command) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return SendLocked(command);
}

// Builds the report, sends it over the chosen transport and pauses. The caller holds mutex_, so
// reports and their sequence numbers go out in order. Returns 0 for failure; with the bridge,
// success is the bridge's own answer and not necessarily 1.
int DeviceLink::SendLocked(const WireCommand& c, bool overHid) {
    std::uint8_t report[kFeatureReportLength] = {};
    report[0] = kFeatureReportId;
    report[1] = 0x00;
    report[2] = 0x01;
    report[3] = c.command;
    // The number is used up even when one of the checks below stops the report. On the wire it
    // goes from 255 back to 0.
    report[4] = ++sequence_;
    report[5] = c.sub;
    report[6] = static_cast<std::uint8_t>(c.address & 0xFF);
    report[7] = static_cast<std::uint8_t>(c.address >> 8);
    report[8] = c.length;
    std::memcpy(report + 9, c.payload.data(), std::min<int>(c.length, kMaxCommandPayload));
    // opened_ is 0 after OpenByIds found no matching device; then nothing is sent on either
    // transport.
    if (opened_ == 0) return 0;
    const bool ble = !overHid && ble_.load();
    // A device that went takes nothing more: no report, no pause for it.
    if (!ble && gone_.load()) return 0;
    int result;
    if (ble) {
        std::int16_t answer = 0;
        const std::string text = ReportToHexText(report, sizeof report);
        result = bridge_ && bridge_->SendHexReport(text, answer) ? answer : 0;
        TALQ_LOG(LogCat::BleText, "to the keyboard: " << text << "-> " << answer);
        // A negative answer is the bridge's failure, not a success.
        if (result < 0) result = 0;
    } else {
        // Cleared first, so that an ENODEV left by an earlier call cannot mark the device as gone.
        errno = 0;
        result = HidSetFeature(TargetLocked(), report, sizeof report) ? 1 : 0;
        if (!result && errno == ENODEV) NoteGoneLocked();
    }
    // The pause follows failed reports too and is spent with mutex_ held, so the next sender on
    // another thread waits it out as well.
    DeviceSleep(kReportPauseMs);
    return result;
}

// Gets one feature report from the device. An early return leaves report as it was, so callers
// start with a zeroed buffer; after a failed fetch the local buffer is still copied out.
int DeviceLink::FetchLocked(std::uint8_t* report) {
    if (opened_ == 0 || gone_.load()) return 0;
    std::uint8_t buffer[kFeatureReportLength] = {};
    buffer[0] = kFeatureReportId;
    errno = 0;
    const bool ok = HidGetFeature(TargetLocked(), buffer, sizeof buffer);
    if (!ok && errno == ENODEV) NoteGoneLocked();
    std::memcpy(report, buffer, sizeof buffer);
    return ok ? 1 : 0;
}

void DeviceLink::NoteGoneLocked() {
    // exchange returns the old value, so the message is logged once until UseHid clears the flag
    // for another collection.
    if (gone_.exchange(true)) return;
    TALQ_LOG(LogCat::Device, (bank_ == KeyBank::Keyboard ? "keyboard" : "mouse")
                                 << " link: the device has gone, nothing more is sent to it");
}

// Sends the request and fetches the answer, up to five times. Without an answer the pauses alone
// take 5 x (50 + 20) = 350 ms, all with the link locked. Returns 1 only when a matching answer was
// fetched.
int DeviceLink::Ask(const WireCommand& request, std::uint8_t* answer) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The tries go over HID whatever the transport: the bridge answers later, not here.
    int result = 0;
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        // The result of sending is not needed: only a fetched report that matches ends the tries
        // with success. Each try sends a fresh report with a new sequence number.
        SendLocked(request, true);
        const int fetched = FetchLocked(answer);
        // An answer to some other request (a stale one, or another command's) is no answer.
        const bool answered = answer[8] != 0 && answer[0] == kFeatureReportId &&
                              answer[3] == request.command && answer[5] == request.sub;
        if (answered) {
            result = fetched ? 1 : 0;
            break;
        }
        // A device that went cannot answer, so the remaining tries and their pauses are skipped.
        if (gone_.load()) break;
        DeviceSleep(kReadRetryPauseMs);
    }
    return result;
}

// ---- Requests

int DeviceLink::Write(const DeviceRequest& r) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    switch (r.opcode) {
        case kOpOpenByIds: {
            // One byte longer than the field and filled with zeros, so the name is terminated even
            // when it takes up the whole field.
            char name[sizeof(r.productName) + 1] = {};
            std::memcpy(name, r.productName, sizeof(r.productName));
            return OpenByIds(r.productId, r.vendorId, name);
        }
        case kOpBleLink:
            if (bridge_) bridge_->Connect(r.names, r.windowHandle, r.messageNumber);
            return 0;  // the answer comes later, as a link message
        case kOpBleStatus: {
            std::int16_t status = 0;
            if (!bridge_ || !bridge_->GetStatus(status)) return 0;
            return status;
        }
        case kOpCloseOpened:
            CloseOpened();
            return 1;
        default:
            break;
    }
    std::vector<WireCommand> commands;
    const int encoded = EncodeWrite(r, bank_, commands);
    int sent = 0;
    for (const WireCommand& c : commands) sent = SendLocked(c);
    if (LogOn(LogCat::Apply)) LogRequest(DescribeWrite(r, commands), !commands.empty(), sent, encoded);
    // An encoding result other than 1 takes precedence over sending. A lighting mode without a
    // record therefore returns 0 even though its header went out, and a macro that is too large
    // returns -1.
    return encoded != 1 ? encoded : sent;
}

int DeviceLink::WriteKeys(std::uint16_t keyIndex, const std::uint8_t* records,
                          std::int32_t length) {
    WireCommand c;
    // The knob flag is 0, so index 2 here means ordinary key 2 and not a knob key.
    const int encoded = EncodeKeyRun(keyIndex, records, 0, length, bank_, c) ? 1 : 0;
    const int result = encoded ? Send(c) : 0;
    if (LogOn(LogCat::Apply)) LogRequest(DescribeKeyRun(keyIndex, length), encoded != 0, result, encoded);
    return result;
}

// Sends the steps in order and returns how many failed, 0 meaning that all went. A failed step
// does not stop the ones after it; a device that went does.
int DeviceLink::Run(const CommandBatch& batch) {
    int failures = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const CommandStep& step = batch[i];
        // Locked for each step rather than for the batch: the commands of one request stay
        // together, while other threads can get in between requests.
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (gone_.load() && !ble_.load()) {
            // The device went: what is left of the batch has nowhere to go.
            const std::size_t left = batch.size() - i;
            TALQ_LOG(LogCat::Apply, (bank_ == KeyBank::Keyboard ? "keyboard" : "mouse")
                                        << " gone: " << left << " more writes not sent");
            // The current step and those after it count as failures. In a batch of 5 with one
            // failure so far, stopping at index 2 returns 1 + 3 = 4.
            return failures + static_cast<int>(left);
        }
        int sent = 0;
        for (const WireCommand& c : step.commands) sent = SendLocked(c);
        // What went and did not arrive failed, and so did a request the device takes nothing
        // of; -1 is a macro the device cannot hold: sending it again would not help.
        if (step.commands.empty() ? step.encoded == 0 : sent == 0) ++failures;
        if (LogOn(LogCat::Apply)) LogRequest(step.what, !step.commands.empty(), sent, step.encoded);
    }
    return failures;
}

void DeviceLink::LogRequest(const std::string& what, bool onWire, int sent, int encoded) const {
    const char* device = bank_ == KeyBank::Keyboard ? "keyboard" : "mouse";
    // encoded matters only when nothing went on the wire: negative stands for a macro that is too
    // large, 0 for any other refusal.
    const char* outcome = onWire       ? (sent > 0 ? "sent" : "failed")
                          : encoded < 0 ? "refused: the macro is too large"
                                        : "refused: nothing the device takes";
    TALQ_LOG(LogCat::Apply, device << (ble_.load() ? " (Bluetooth LE)" : "") << " write, "
                                   << (what.empty() ? std::string("request") : what) << ": "
                                   << outcome);
}

// Over HID this waits for the answer and fills in r. Over Bluetooth LE a common read is only sent:
// 1 then means asked, and r is unchanged. ReadAnswered is the variant that waits there too.
int DeviceLink::Read(DeviceRequest& r) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    switch (r.opcode) {
        case kOpKey:
            return ReadKeyAssignment(r, false);
        case kOpKnobKey:
            return ReadKeyAssignment(r, true);
        case kOpColourTable:
            return ReadColourTable(r);
        case kOpMacro:
            return ReadMacro(r);
        case kOpLighting:
            return ReadLighting(r);
        default:
            break;
    }
    const ReadRow* row = FindReadRow(r.opcode, r.subOp);
    if (!row) return 0;
    // Plain reads ask from address 0, and the length tells the device how many bytes are wanted.
    const WireCommand request = MakeCommand(row->command, row->sub, 0, row->length);
    if (row->route == ReadRoute::Common && ble_.load()) {
        SendLocked(request);
        return 1;
    }
    std::uint8_t answer[kFeatureReportLength] = {};
    if (!Ask(request, answer)) {
        // Without an answer the rate reads as 0.
        if (row->route == ReadRoute::RateCode) r.rateCode = 0;
        return 0;
    }
    row->store(r, answer);
    return 1;
}

// Over Bluetooth LE, sends a plain read and waits until TakeBleAnswer delivers its answer. Reads
// with another route or with steps of their own go to Read, as does everything while the link is
// on HID.
int DeviceLink::ReadAnswered(DeviceRequest& r) {
    const ReadRow* row = FindReadRow(r.opcode, r.subOp);
    if (!row || row->route != ReadRoute::Common) return Read(r);
    const WireCommand request = MakeCommand(row->command, row->sub, 0, row->length);
    // The same key under which TakeBleAnswer files answers, command in the high byte: 0x82 with
    // sub 3 gives 0x8203.
    const int kind = request.command << 8 | request.sub;
    std::uint64_t asked = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (!ble_.load()) return Read(r);
        {
            std::lock_guard<std::mutex> answers(answersMutex_);
            // The count is noted before the request goes out. An answer that arrives at once then
            // has a higher number, while one left from an earlier read does not.
            asked = answersTaken_;
        }
        SendLocked(request);
    }
    // The answer comes through the bridge's messages; the link stays free meanwhile.
    std::unique_lock<std::mutex> answers(answersMutex_);
    auto answered = [&] {
        const auto it = answers_.find(kind);
        return it != answers_.end() && it->second.number > asked;
    };
    // The waiting ends with a newer answer, when the link leaves Bluetooth LE, or after the time
    // limit. answered is tested again below, since only the first of these fills in r.
    answersChanged_.wait_for(answers, std::chrono::milliseconds(kBleAnswerWaitMs),
                             [&] { return answered() || !ble_.load(); });
    if (!answered()) return 0;
    row->store(r, answers_[kind].report.data());
    return 1;
}

// Files a report from the bridge as the latest answer of its kind and wakes the waiting readers.
// It takes only answersMutex_, so it can run while another thread holds the link to send.
void DeviceLink::TakeBleAnswer(const std::uint8_t* report, std::size_t length) {
    // The store functions read at fixed positions in a full report, so a shorter one is dropped.
    if (length < static_cast<std::size_t>(kFeatureReportLength)) return;
    {
        std::lock_guard<std::mutex> answers(answersMutex_);
        BleAnswer& answer = answers_[report[3] << 8 | report[5]];
        answer.number = ++answersTaken_;
        std::copy_n(report, kFeatureReportLength, answer.report.begin());
    }
    answersChanged_.notify_all();
}

// Reads the four-byte record of one key. Over Bluetooth LE the record comes later through the
// bridge and r.keyRecord stays as it was.
int DeviceLink::ReadKeyAssignment(DeviceRequest& r, bool knob) {
    WireCommand request;
    const bool inRange = KeyReadCommand(r.keyIndex, knob, request);
    if (ble_.load()) {
        if (inRange) SendLocked(request);
        return 1;
    }
    if (!inRange) return 0;
    std::uint8_t answer[kFeatureReportLength] = {};
    if (!Ask(request, answer)) return 0;
    std::memcpy(r.keyRecord, answer + 9, 4);
    return 1;
}

int DeviceLink::ReadColourTable(DeviceRequest& r) {
    const WireCommand request = MakeCommand(0x87, 0, 0, 24);
    if (ble_.load()) {
        SendLocked(request);
        return 1;
    }
    std::uint8_t answer[kFeatureReportLength] = {};
    if (!Ask(request, answer)) return 0;
    // Eight colours of three bytes make up the 24 bytes asked for, in bytes 9 to 32 of the report.
    for (int j = 0; j < 8; ++j) r.colours[j] = WireColour(answer + 9 + 3 * j);
    return 1;
}

// Over HID this takes two reads in one call: the header gives the mode, and the mode selects the
// record. Over Bluetooth LE the caller makes one call for each phase and sets r.mode itself before
// phase 2.
int DeviceLink::ReadLighting(DeviceRequest& r) {
    const WireCommand header = MakeCommand(0x89, 0, 0, 25);
    if (ble_.load()) {
        // Over the bridge the phases are separate requests: the header's answer names the mode
        // whose record is asked for next.
        // The phase is noted before the request goes: its answer may come at once.
        if (r.phase == 1 || r.phase == 2) lightingPhase_ = r.phase;
        if (r.phase == 1) SendLocked(header);
        if (r.phase == 2) SendLocked(MakeCommand(0x89, 0, (r.mode & 0x7F) * 25, 25));
        DeviceSleep(kReadRetryPauseMs);
        return 1;
    }
    std::uint8_t answer[kFeatureReportLength] = {};
    // A header without an answer does not end the read: the record is then asked for with the mode
    // the caller passed in.
    if (Ask(header, answer)) {
        r.mode = answer[9];
        r.effectMask = static_cast<std::uint16_t>(answer[10] | answer[11] << 8);
    }
    // Header and record share command and sub-command, so a header left in the buffer would pass
    // for the record's answer in Ask.
    std::memset(answer, 0, sizeof answer);
    if (!Ask(MakeCommand(0x89, 0, (r.mode & 0x7F) * 25, 25), answer)) return 0;
    const std::uint8_t* p = answer + 9;
    r.speed = p[0];
    r.direction = p[1];
    r.brightness = p[2];
    r.colourMask = p[3];
    for (int j = 0; j < 7; ++j) r.colours[j] = WireColour(p + 4 + 3 * j);
    return 1;
}

// The stream of a device macro slot, always over HID; all zero when any of it is missing.
int DeviceLink::ReadMacro(DeviceRequest& r) {
    r.macro = MacroDataBlock{};
    if (r.macroId > (r.knobKey != 0 ? 1 : 15)) return 0;
    std::uint8_t answer[kFeatureReportLength] = {};
    std::vector<std::uint8_t> stream(kMacroStreamMaxBytes, 0);
    // Asks for one chunk and puts it at its place in the stream. A shorter answer leaves zeros
    // behind it, and a length above the chunk size is cut so that it cannot run into the next
    // chunk.
    auto fetch = [&](int chunk) {
        // Every request carries a 32-byte payload that means nothing: zeros.
        if (!Ask(MakeCommand(0x88, static_cast<std::uint8_t>(r.macroId), chunk * kMacroStreamChunk,
                             kMacroStreamChunk),
                 answer)) {
            return false;
        }
        const int n = std::min<int>(answer[8], kMacroStreamChunk);
        std::memcpy(stream.data() + chunk * kMacroStreamChunk, answer + 9, n);
        return true;
    };
    if (!fetch(0)) return 0;
    // Bytes 2 and 3 hold the length without the four bytes in front of it, low byte first, so the
    // first chunk tells how much to fetch. A length of 70 gives total 74 and, rounded up, three
    // chunks of 32 bytes.
    const int total = (stream[2] | stream[3] << 8) + 4;
    const int chunks = (total + kMacroStreamChunk - 1) / kMacroStreamChunk;
    // The length comes from the device and can be far larger than the buffer, so it is checked
    // before any further chunk is copied.
    if (chunks < 1 || chunks > kMacroStreamMaxBytes / kMacroStreamChunk) return 0;
    for (int k = 1; k < chunks; ++k) {
        if (!fetch(k)) return 0;
    }
    r.macro = DecodeMacroStream(stream.data(), static_cast<std::size_t>(total));
    return 1;
}

// ---- Open by IDs

void DeviceLink::CloseOpened() {
    // Only collections opened by IDs are closed; the handle given to UseHid is left alone and
    // takes the commands again. opened_ does not change here.
    CloseHandle(openedRead_);
    CloseHandle(openedWrite_);
}

// Looks for a device by its IDs, and by its product name if one is given, and opens its read and
// write collections. Returns 1 when a device matched, even if neither collection could be opened.
int DeviceLink::OpenByIds(std::int32_t productId, std::int32_t vendorId,
                          const char* productName) {
    CloseOpened();
    const std::string wanted = productName ? productName : "";
    bool matched = false;
    HidHandle readHandle = kNoHidHandle, writeHandle = kNoHidHandle;
    const std::vector<HidCollectionInfo> list = HidEnumerate();
    for (std::size_t i = 0; i < list.size() && i < kMaxInterfaces; ++i) {
        const HidCollectionInfo& c = list[i];
        if (c.vendorId != vendorId || c.productId != productId) continue;
        if (!wanted.empty() && WideToUtf8(c.productString) != wanted) continue;
        matched = true;
        // The usage page tells the collections apart: 0xFF00 for reading, 0xFF01 for writing. If
        // opening one fails, its handle is still not open, so a later collection of the same kind
        // is tried.
        if (c.usagePage == 0xFF00 && c.usage == 1 && !IsHidHandleOpen(readHandle)) {
            readHandle = HidOpen(c.path, HidAccess::Read);
        } else if (c.usagePage == 0xFF01 && c.usage == 1 && !IsHidHandleOpen(writeHandle)) {
            writeHandle = HidOpen(c.path, HidAccess::Write);
        }
        if (IsHidHandleOpen(readHandle) && IsHidHandleOpen(writeHandle)) break;
    }
    // Whatever HidOpen returned on failure is replaced by kNoHidHandle, so a failed open is stored
    // as one known value.
    openedRead_ = IsHidHandleOpen(readHandle) ? readHandle : kNoHidHandle;
    openedWrite_ = IsHidHandleOpen(writeHandle) ? writeHandle : kNoHidHandle;
    opened_ = matched ? 1 : 0;
    return opened_;
}

// ---- The link's own thread

void DeviceLink::Post(std::function<void(DeviceLink&)> job) {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
    // The thread starts with the first job, so a link that is never posted to has none.
    if (!worker_.joinable()) worker_ = std::thread([this] { RunJobs(); });
    jobsChanged_.notify_all();
}

// Waits until the queue is empty and no job is running. A job must not call it: the job itself
// counts as running, so the wait would not end.
void DeviceLink::Drain() {
    std::unique_lock<std::mutex> lock(jobsMutex_);
    jobsChanged_.wait(lock, [this] { return jobs_.empty() && jobsRunning_ == 0; });
}

void DeviceLink::RunJobs() {
    std::unique_lock<std::mutex> lock(jobsMutex_);
    for (;;) {
        // Drain waits on the same condition variable, which is why the notifications go to all
        // waiters.
        jobsChanged_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and nothing left to do
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        // Raised under the same lock that took the job off the queue, so Drain cannot see an empty
        // queue while a job is still about to run.
        ++jobsRunning_;
        // The job runs without jobsMutex_, so other threads, and the job itself, can post
        // meanwhile.
        lock.unlock();
        job(*this);
        lock.lock();
        --jobsRunning_;
        // Wakes Drain, which may now find everything done.
        jobsChanged_.notify_all();
    }
}
