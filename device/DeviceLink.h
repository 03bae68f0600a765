#pragma once
// One device's link: the way to exactly one keyboard or mouse. It owns the device's transport
// (the write handle of its 0xFF01 collection, or, for a keyboard linked over Bluetooth LE, the
// bridge), its sequence counter, its lock and its pacing, and it answers for its own device
// only. A request names its link; nothing else chooses where a report goes.
//
// Every command is followed by a 50 ms pause that paces the device. A request's commands (a
// whole macro stream, a lighting header with its record, the tries of a read) are sent under
// the link's lock, so commands of different threads never interleave on one device; two links
// never wait for each other.
//
// Over Bluetooth LE a read only sends its request: the answer comes later through the bridge
// (ReadAnswered waits for it). The charge count and the report rate are always read over HID.
//
// Thread-safe: any thread may use a link. Callers that must not block on the device (the UI
// thread) hand work to the link's own thread with Post.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/BleBridge.h"
#include "device/CommandTable.h"
#include "device/DeviceRequest.h"
#include "platform/Hid.h"

// How long a read over Bluetooth LE whose answer is needed waits for it: a keyboard in reach
// answers within a few pauses.
inline constexpr int kBleAnswerWaitMs = 2000;

// What a command builder hands to a link: its requests already encoded, in order. One step is
// one request; it failed when a report it sent did not arrive or when nothing of it goes.
struct CommandStep {
    std::vector<WireCommand> commands;
    // EncodeWrite's result: 1 whole, 0 refused (or a lighting header alone), -1 a macro too
    // large
    int encoded = 1;
    std::string what;  // the request in words, for the apply log (empty while it is off)
};
using CommandBatch = std::vector<CommandStep>;

// How a command builder collects its requests' commands, in order, for a device of one bank.
class CommandCollector {
public:
    explicit CommandCollector(KeyBank bank) : bank_(bank) {}
    void Add(const DeviceRequest& request);
    // A run of key records (the direct write of eight keys).
    void AddKeyRun(std::uint16_t keyIndex, const std::uint8_t* records, std::int32_t length);
    // What was collected since the last call; the collector keeps none of it.
    CommandBatch Take();

private:
    KeyBank bank_;
    CommandBatch batch_;
};

class DeviceLink {
public:
    explicit DeviceLink(KeyBank bank);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    KeyBank Bank() const { return bank_; }

    // ---- Transport
    // The device's write collection (kNoHidHandle: none). Its owner closes it.
    void UseHid(HidHandle writeHandle);
    HidHandle WriteHandle() const;
    // The device went (unplugged, switched off at its cable): a write or read of its collection
    // was answered that the device is gone. From then on nothing more is sent or fetched, and
    // Run stops where it is, until the link is given another collection (the device came back)
    // or none.
    bool Gone() const { return gone_.load(); }
    // The bridge this link may use (connect, status); null: none.
    void SetBridge(std::shared_ptr<BleBridge> bridge);
    // While on, reports go to the bridge as hexadecimal text instead of the HID collection.
    void UseBle(bool on);
    bool OverBle() const { return ble_.load(); }
    // The radio link between a dongle and its device, as the device last reported it (1 up).
    int RadioUp() const { return radio_.load(); }
    void SetRadioUp(int up) { radio_.store(up); }
    // The phase of the lighting read last sent over the bridge (1 header, 2 record) whose
    // answer has not been taken yet, 0 for none. Taking it leaves 0: a header and a record
    // answer look alike (mode 0's record lies at the header's address), so the phase asked
    // for is what tells them apart, and each read's answer is taken once.
    int TakeLightingPhase() { return lightingPhase_.exchange(0); }

    // ---- Requests
    // Sends what the request asks for. Returns the last command's result: 1 sent, 0 refused,
    // unhandled or failed, -1 for a macro the device cannot hold. Link operations: open by IDs
    // (the link then uses the opened collections; the new open state), close them (1), the
    // bridge's connect (0: the answer comes as a message) and status (the status).
    int Write(const DeviceRequest& request);
    // Asks the device for what the request names and stores the answer in it. Returns 1 when
    // the answer was stored (over Bluetooth LE: when the request was sent), else 0. Fields the
    // answer does not cover keep their values.
    int Read(DeviceRequest& request);
    // A plain read (the slot, the stamps, the sleep time) whose answer the caller must have
    // before it goes on: over HID as Read; over Bluetooth LE the request is sent and the call
    // waits, up to kBleAnswerWaitMs, for an answer to it that the bridge brings after it went
    // (the newest such answer), and stores that. Returns 1 with the answer stored, else 0 (no
    // answer in time, or the link left Bluetooth LE meanwhile). Never holds the link's lock
    // while it waits.
    int ReadAnswered(DeviceRequest& request);
    // Eight (or fewer) consecutive key records from keyIndex; 0 when outside the bank.
    int WriteKeys(std::uint16_t keyIndex, const std::uint8_t* records, std::int32_t length);
    // Sends a builder's steps in order; returns how many failed. Every write of a request
    // (Write, WriteKeys, each step here) is one line of the apply log: the device, the request
    // as it went on the wire (opcode, the sub-command sent and what it sets: slot, key, stage,
    // mode) and its result: sent, failed, or refused when nothing of it goes. When the device
    // goes, the steps after the one that found it gone are not sent and count as failed.
    int Run(const CommandBatch& batch);

    // ---- Answers over Bluetooth LE
    // An answer report the bridge brought (report ID first), handed over on the thread that
    // takes the bridge's messages once the answer is taken; it wakes a ReadAnswered waiting
    // for it. Reports shorter than a command report are ignored.
    void TakeBleAnswer(const std::uint8_t* report, std::size_t length);

    // ---- Single commands, for the requests above and for tests
    // Sends one command with the next sequence number. Returns 1 or 0 over HID, the bridge's
    // answer over Bluetooth LE (a negative answer counts as 0); 0 without a transport.
    int Send(const WireCommand& command);
    // Sends one request command and fetches its answer, up to five tries with a 20 ms pause
    // after each unanswered one. An answer counts only when its length byte is not 0 and it
    // echoes the request's command and sub-command. Always over HID. Returns 1 with the answer
    // in answer[41], else 0.
    int Ask(const WireCommand& request, std::uint8_t* answer);
    // The link's sequence number of the last command (the next one carries it plus 1).
    std::uint8_t Sequence() const;
    void SetSequence(std::uint8_t sequence);
    // 0 after an open by IDs that found nothing: nothing is sent or fetched until one succeeds.
    int Opened() const;
    HidHandle OpenedReadHandle() const;

    // ---- Work that must not block its caller
    // Runs job on the link's own thread, after every job posted before it.
    void Post(std::function<void(DeviceLink&)> job);
    // Waits until every job posted so far has run.
    void Drain();

private:
    int SendLocked(const WireCommand& command, bool overHid = false);
    int FetchLocked(std::uint8_t* report);
    void NoteGoneLocked();
    HidHandle TargetLocked() const;
    int OpenByIds(std::int32_t productId, std::int32_t vendorId, const char* productName);
    void CloseOpened();
    int ReadKeyAssignment(DeviceRequest& r, bool knob);
    int ReadColourTable(DeviceRequest& r);
    int ReadLighting(DeviceRequest& r);
    int ReadMacro(DeviceRequest& r);
    void RunJobs();
    // onWire: reports went (sent: the last one's result); else encoded says why none went.
    void LogRequest(const std::string& what, bool onWire, int sent, int encoded) const;

    const KeyBank bank_;
    mutable std::recursive_mutex mutex_;  // held for one request
    std::uint8_t sequence_ = 0;
    HidHandle hid_ = kNoHidHandle;
    HidHandle openedRead_ = kNoHidHandle;
    HidHandle openedWrite_ = kNoHidHandle;
    int opened_ = 1;
    std::shared_ptr<BleBridge> bridge_;
    std::atomic<bool> ble_{false};
    std::atomic<int> radio_{0};
    std::atomic<int> lightingPhase_{0};
    std::atomic<bool> gone_{false};

    // The last answer of each command and sub-command that came over the bridge, numbered in
    // the order they came.
    struct BleAnswer {
        std::uint64_t number = 0;
        std::array<std::uint8_t, kFeatureReportLength> report{};
    };
    std::mutex answersMutex_;  // after mutex_ when both are held
    std::condition_variable answersChanged_;
    std::uint64_t answersTaken_ = 0;
    std::map<int, BleAnswer> answers_;

    std::mutex jobsMutex_;
    std::condition_variable jobsChanged_;
    std::deque<std::function<void(DeviceLink&)>> jobs_;
    int jobsRunning_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};
