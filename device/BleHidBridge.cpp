/*
 * Links to a Bluetooth keyboard through the HID layer and turns its traffic into messages for the
 * sink. Connect starts a thread that finds the keyboard, opens its two collections, publishes the
 * handles under the mutex and then loops over battery checks and input reads. SendHexReport works
 * on its caller's thread with the published feature handle and fetches answers itself. The mutex
 * ties the two together: handles are closed under it, so a send in progress keeps its handle open,
 * and messages are posted after it is released.
 */
#include "device/BleHidBridge.h"

#include <algorithm>
#include <chrono>

#include "device/Sleeper.h"
#include "device/CommandTable.h"
#include "platform/TextCodec.h"

namespace {

constexpr std::uint16_t kInputUsagePage = 0xFF00;
constexpr std::uint16_t kFeatureUsagePage = 0xFF01;
// Longest input report passed on; the keyboard's are shorter.
constexpr std::size_t kInputCapacity = 64;

// Gives the part before the first '#', or the whole path if there is none, so collections of one
// device compare equal.
std::string NodeOf(const std::string& path) {
    return path.substr(0, path.find('#'));
}

// "A,B" holds the name exactly as one of its comma-separated entries.
bool NameListed(const std::string& names, const std::string& name) {
    // Without this an empty name would match an empty entry, as in "A,,B". Entries are not
    // trimmed: "A, B" does not list "B".
    if (name.empty()) return false;
    std::size_t start = 0;
    while (start <= names.size()) {
        std::size_t comma = names.find(',', start);
        if (comma == std::string::npos) comma = names.size();
        if (names.compare(start, comma - start, name) == 0) return true;
        start = comma + 1;
    }
    return false;
}

}  // namespace

HidBleBridge::HidBleBridge(BleMessageSink sink, BleBridgeOptions options)
    : sink_(std::move(sink)), options_(options) {}

// The flag must be set before the join, as it is what ends the loop in Run; a thread still
// joinable when destroyed would end the program.
HidBleBridge::~HidBleBridge() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

bool HidBleBridge::Linked() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return linked_;
}

void HidBleBridge::Post(std::int32_t window, std::int32_t message, std::int32_t code,
                        std::string text) const {
    if (sink_) sink_(window, message, code, std::move(text));
}

// Takes the first listed Bluetooth input collection that has a feature collection on the same
// node. Target is written only on success.
bool HidBleBridge::FindKeyboard(const std::string& names, Target& target) {
    const std::vector<HidCollectionInfo> all = HidEnumerate();
    for (const HidCollectionInfo& in : all) {
        if (in.bus != HidBus::Bluetooth || in.usagePage != kInputUsagePage) continue;
        if (!NameListed(names, WideToUtf8(in.productString))) continue;
        for (const HidCollectionInfo& out : all) {
            if (out.usagePage == kFeatureUsagePage && NodeOf(out.path) == NodeOf(in.path)) {
                target = Target{in.path, out.path};
                return true;
            }
        }
    }
    return false;
}

bool HidBleBridge::Connect(const std::string& names, std::int32_t windowHandle,
                           std::int32_t messageNumber) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Run does not take the mutex again after clearing running_; the join below, made with the
    // lock held, relies on that.
    if (running_ || stop_) return true;
    // The thread of a link that ended has nothing left to do.
    if (thread_.joinable()) thread_.join();
    // Set before the thread starts, so a second Connect is turned away even while the search is
    // still going on.
    running_ = true;
    thread_ = std::thread([this, names, windowHandle, messageNumber] {
        Run(names, windowHandle, messageNumber);
    });
    return true;
}

bool HidBleBridge::GetStatus(std::int16_t& status) {
    status = Linked() ? 1 : 0;
    return true;
}

bool HidBleBridge::SendHexReport(const std::string& text, std::int16_t& result) {
    result = 0;
    std::uint8_t report[kFeatureReportLength] = {};
    const int n = ParseHexText(text, report, sizeof report);
    // Malformed text gives -1 and ends here too. A shorter valid report is sent at full length,
    // the rest zero. Returning true with result 0 means the call worked but nothing was sent.
    if (n < 9 || report[0] != kFeatureReportId) return true;
    std::uint8_t answer[kFeatureReportLength] = {};
    bool answered = false;
    std::int32_t window = 0, message = 0;
    {
        // Held through the retries as well, so sends from two threads cannot mix up their answers.
        // Window and message are copied for the post after the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!linked_) return true;
        window = window_;
        message = message_;
        if (!HidSetFeature(feature_, report, sizeof report)) return true;
        // Stands for the accepted report alone; it stays 1 when no answer follows.
        result = 1;
        const std::uint8_t command = report[3];
        if (command & 0x80) {
            // The answer is fetched as the wired reads fetch theirs: it must echo the command.
            for (int t = 0; t < kReadTries && !answered; ++t) {
                // Cleared for each try, so bytes left from an earlier one cannot pass the checks.
                std::fill(std::begin(answer), std::end(answer), 0);
                answer[0] = kFeatureReportId;
                answered = HidGetFeature(feature_, answer, sizeof answer) && answer[8] != 0 &&
                           answer[3] == command && answer[5] == report[5];
                if (!answered) DeviceSleep(kReadRetryPauseMs);
            }
        }
    }
    // A read command of 0x83 is reported with code 0x600 + 3 = 0x603.
    if (answered)
        Post(window, message, kBleAnswer + (report[3] & 0x0F),
             BytesToHexText(answer, sizeof answer));
    return true;
}

void HidBleBridge::Run(std::string names, std::int32_t window, std::int32_t message) {
    Target target;
    HidHandle input = kNoHidHandle, feature = kNoHidHandle;
    if (FindKeyboard(names, target)) {
        input = HidOpen(target.inputPath, HidAccess::Read);
        feature = HidOpen(target.featurePath, HidAccess::Write);
    }
    if (!IsHidHandleOpen(input) || !IsHidHandleOpen(feature)) {
        HidClose(input);
        HidClose(feature);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Cleared before the failure is posted, so a Connect made in response is not refused
            // as already running.
            running_ = false;
        }
        if (!stop_) Post(window, message, kBleConnectFailed, {});
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        input_ = input;
        feature_ = feature;
        featurePath_ = target.featurePath;
        window_ = window;
        message_ = message;
        linked_ = true;
    }
    // Posted after linked_ is set, so a status query prompted by this message finds the link up.
    Post(window, message, kBleLinkUp, {});

    // No reported level equals -1, and the first check is due at once, so the level goes out right
    // after the link comes up.
    int lastBattery = -1;
    auto nextBattery = std::chrono::steady_clock::now();
    std::uint8_t buffer[kInputCapacity];
    while (!stop_) {
        if (std::chrono::steady_clock::now() >= nextBattery) {
            const int level = HidBatteryLevel(target.featurePath);
            if (level >= 0 && level != lastBattery) {
                lastBattery = level;
                // Capped, as a plain cast would wrap: 300 would become 44.
                const std::uint8_t byte = static_cast<std::uint8_t>(std::min(level, 255));
                Post(window, message, kBleBattery, BytesToHexText(&byte, 1));
            }
            nextBattery =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.batteryPollMs);
        }
        const int n = HidRead(input, buffer, sizeof buffer, options_.readTimeoutMs);
        // A negative count ends the link; 0 just goes round again, which lets the loop look at
        // stop_ and the battery.
        if (n < 0) break;
        if (n > 0) Post(window, message, kBleInputReport, BytesToHexText(buffer, n));
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        linked_ = false;
        running_ = false;
        input_ = feature_ = kNoHidHandle;
        HidClose(input);
        HidClose(feature);
    }
    if (!stop_) Post(window, message, kBleLinkLost, {});
}
