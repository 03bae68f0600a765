/*
 * Builds command packets in one shared buffer, sends them as fixed-size feature reports and
 * fetches the answers. ReadWithTries drives the whole path: SendDeviceCommand fills the packet,
 * SendFeatureReport puts the report ID in front and picks the link, and GetFeatureReport brings
 * back what the device holds. The functions take the same recursive mutex, which guards the buffer
 * and the sequence number and lets them call each other while holding it.
 */
#include "device/Transport.h"

#include <cstring>

#include "device/BleBridge.h"
#include "device/LinkState.h"
#include "device/Sleeper.h"
#include "platform/Hid.h"

std::uint8_t CommandPacket[64] = {};
std::uint8_t CommandSequence = 0;

std::recursive_mutex& DeviceCommandMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {
// The keyboard's collection for keyboard commands; for mouse commands the device opened by IDs
// when there is one, else the selected mouse.
HidHandle ChosenWriteHandle() {
    if (CommandPageKind() == 2) return ActiveWriteHandle.load();
    const HidHandle opened = OpenedWriteHandle.load();
    return IsHidHandleOpen(opened) ? opened : MouseWriteHandle.load();
}
}  // namespace

void BeginCommandPacket(std::uint8_t command, std::uint8_t subCommand, std::int32_t address,
                        std::int32_t length) {
    std::lock_guard<std::recursive_mutex> lock(DeviceCommandMutex());
    std::memset(CommandPacket, 0, sizeof(CommandPacket));
    CommandPacket[0] = 0x00;
    CommandPacket[1] = 0x01;
    CommandPacket[2] = command;
    CommandPacket[3] = ++CommandSequence;
    CommandPacket[4] = subCommand;
    // The address goes out low byte first: 0x1234 gives 0x34 here and 0x12 in the high byte.
    CommandPacket[5] = static_cast<std::uint8_t>(address & 0xFF);
    CommandPacket[6] = static_cast<std::uint8_t>((address >> 8) & 0xFF);
    CommandPacket[7] = static_cast<std::uint8_t>(length);
}

int SendDeviceCommand(std::uint8_t command, std::uint8_t subCommand, std::int32_t address,
                      std::int32_t length, const std::uint8_t* payload) {
    if (length > kMaxCommandPayload || length < 0) return 0;
    std::lock_guard<std::recursive_mutex> lock(DeviceCommandMutex());
    BeginCommandPacket(command, subCommand, address, length);
    // A null payload with a length still sends that many bytes, zeros left by the clearing in
    // BeginCommandPacket.
    if (payload && length > 0) std::memcpy(CommandPacket + 8, payload, length);
    return SendFeatureReport(CommandPacket, length + 8);
}

int SendFeatureReport(const std::uint8_t* bytes, std::int32_t length) {
    std::lock_guard<std::recursive_mutex> lock(DeviceCommandMutex());
    const HidHandle handle = ChosenWriteHandle();
    if (DeviceOpened.load() == 0 || length > kFeatureReportLength - 1 || length < 0) return 0;
    // The full 41 bytes go out whatever the length, so the unused tail has to be zero.
    std::uint8_t report[kFeatureReportLength] = {};
    report[0] = kFeatureReportId;
    if (length > 0) std::memcpy(report + 1, bytes, length);
    int result;
    if (BleLinkUp.load() != 0) {
        result = BleSendHexReport(ReportToHexText(report, sizeof(report)));
        // A negative answer is the bridge's failure, not a success.
        if (result < 0) result = 0;
    } else {
        result = HidSetFeature(handle, report, sizeof(report)) ? 1 : 0;
    }
    DeviceSleep(kReportPauseMs);
    return result;
}

int GetFeatureReport(std::uint8_t* report) {
    std::lock_guard<std::recursive_mutex> lock(DeviceCommandMutex());
    if (DeviceOpened.load() == 0) return 0;
    std::uint8_t buffer[kFeatureReportLength] = {};
    buffer[0] = kFeatureReportId;
    const bool ok = HidGetFeature(ChosenWriteHandle(), buffer, sizeof(buffer));
    std::memcpy(report, buffer, sizeof(buffer));
    return ok ? 1 : 0;
}

int ReadWithTries(std::uint8_t command, std::uint8_t subCommand, std::int32_t address,
                  std::int32_t length, const std::uint8_t* payload, std::uint8_t* answer) {
    std::lock_guard<std::recursive_mutex> lock(DeviceCommandMutex());
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        SendDeviceCommand(command, subCommand, address, length, payload);
        // Packet positions move up by one behind the report ID: the command at packet byte 2 is
        // answer byte 3, the sub-command is byte 5 and the length is byte 8.
        const int fetched = GetFeatureReport(answer);
        // An answer to some other request (a stale one, or another command's) is no answer.
        const bool answered = answer[8] != 0 && answer[0] == kFeatureReportId &&
                              answer[3] == command && answer[5] == subCommand;
        if (answered) return fetched ? 1 : 0;
        // Comes on top of the pause after the send, so five sent but unanswered tries ask for 5 x
        // (50 + 20) = 350 ms, all with the mutex held.
        DeviceSleep(kReadRetryPauseMs);
    }
    return 0;
}
