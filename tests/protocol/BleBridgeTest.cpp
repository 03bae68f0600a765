// The bridge's texts in both directions, and the bridge on the HID layer with the simulated
// keyboards: which device it links, what it reports, and where its reports go.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "device/BleHidBridge.h"
#include "device/Sleeper.h"
#include "sim/Simulator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BleTextTest, ParseHexText) {
    std::string seventy;
    for (int i = 0; i < 70; ++i) seventy += (i ? " 0F" : "0F");
    std::string sixtyFour = seventy.substr(0, 64 * 3 - 1);
    const struct {
        const char* what;
        std::string text;
        std::size_t capacity;
        int result;
        Bytes bytes;
    } cases[] = {
        {"bytes", "06 00 1F", 64, 3, {0x06, 0x00, 0x1F}},
        {"lower case", "0a ff", 64, 2, {0x0A, 0xFF}},
        {"one trailing blank", "AB ", 64, 1, {0xAB}},
        {"empty", "", 64, 0, {}},
        {"a full buffer", sixtyFour, 64, 64, Bytes(64, 0x0F)},
        {"one digit", "A", 64, -1, {}},
        {"three digits", "ABC", 64, -1, {}},
        {"not hex", "0G", 64, -1, {}},
        {"sign", "+1", 64, -1, {}},
        {"blanks doubled", "AB  CD", 64, -1, {}},
        {"two trailing blanks", "AB  ", 64, -1, {}},
        {"leading blank", " AB", 64, -1, {}},
        {"more pieces than room", seventy, 64, -1, {}},
        {"two bytes for one", "5A 00", 1, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(64, 0xEE);
        EXPECT_EQ(ParseHexText(c.text, out.data(), c.capacity), c.result);
        if (c.result >= 0) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + c.result), c.bytes);
        } else {
            EXPECT_EQ(out, Bytes(64, 0xEE)) << "nothing stored from a rejected text";
        }
    }
    const Bytes report = {0x06, 0x00, 0xAB, 0x5C};
    EXPECT_EQ(BytesToHexText(report.data(), report.size()), "06 00 AB 5C");
    EXPECT_EQ(ReportToHexText(report.data(), report.size()), "06 00 ab 5c ");
}

struct Message {
    std::int32_t window, number, code;
    std::string text;
};

class BleBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDeviceSleeper([](int) {});
        BleBridgeOptions options;
        options.batteryPollMs = 10;
        options.readTimeoutMs = 10;
        bridge = std::make_unique<HidBleBridge>(
            [this](std::int32_t w, std::int32_t n, std::int32_t c, std::string t) {
                std::lock_guard<std::mutex> lock(mutex);
                messages.push_back(Message{w, n, c, std::move(t)});
                arrived.notify_all();
            },
            options);
    }
    void TearDown() override {
        bridge.reset();
        SetDeviceSleeper({});
    }

    // Waits for the first message with code at or after index from; its index, or -1.
    int WaitFor(std::int32_t code, std::size_t from = 0) {
        std::unique_lock<std::mutex> lock(mutex);
        int found = -1;
        arrived.wait_for(lock, std::chrono::seconds(10), [&] {
            for (std::size_t i = from; i < messages.size(); ++i)
                if (messages[i].code == code) return (found = static_cast<int>(i)) >= 0;
            return false;
        });
        return found;
    }
    std::vector<Message> Messages() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    std::int16_t Send(const std::string& text) {
        std::int16_t result = -5;
        EXPECT_TRUE(bridge->SendHexReport(text, result));
        return result;
    }

    ScopedSimulator sim;
    std::unique_ptr<HidBleBridge> bridge;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Message> messages;
};

// Only a keyboard on the Bluetooth bus whose name is listed is taken: not the same keyboard by
// cable, not a Bluetooth keyboard of another name.
TEST_F(BleBridgeTest, AttemptFailsWithoutAListedBluetoothKeyboard) {
    sim->AddDevice(SimDeviceKind::Keyboard);
    sim->AddDevice(SimDeviceKind::BleKeyboard);
    for (const char* names : {"Talq K104 Keyboard", "Talq K104", "", "Talq K104 BLE2"}) {
        SCOPED_TRACE(names);
        const std::size_t before = Messages().size();
        bridge->Connect(names, 7, 2065);
        ASSERT_GE(WaitFor(kBleConnectFailed, before), 0);
        EXPECT_EQ(Messages().size(), before + 1);
        EXPECT_FALSE(bridge->Linked());
    }
    std::int16_t status = -1;
    EXPECT_TRUE(bridge->GetStatus(status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Send("06 00 01 82 01 01 00 00 08 "), 0) << "no link, nothing sent";
    EXPECT_EQ(sim->SentCount(), 0u);
}

// Linked: the battery, input reports, reads answered with their opcode, writes unanswered, and
// the link lost when the keyboard goes.
TEST_F(BleBridgeTest, LinkReportsAndSends) {
    SimDevice& kb = sim->AddDevice(SimDeviceKind::BleKeyboard);
    kb.ModifyState([](SimDeviceState& s) {
        s.battery = 90;
        s.stamps[0] = 0x1234;
    });
    bridge->Connect("Other,Talq K104 BLE", 7, 2065);
    ASSERT_EQ(WaitFor(kBleLinkUp), 0);
    EXPECT_EQ(Messages()[0].window, 7);
    EXPECT_EQ(Messages()[0].number, 2065);
    const int battery = WaitFor(kBleBattery);
    ASSERT_GE(battery, 0);
    EXPECT_EQ(Messages()[battery].text, "5A");
    std::int16_t status = 0;
    EXPECT_TRUE(bridge->GetStatus(status));
    EXPECT_EQ(status, 1);
    bridge->Connect("Talq K104 BLE", 7, 2065);  // linked already: nothing

    kb.SendStateReport(0, 2, 0x83);
    const int input = WaitFor(kBleInputReport);
    ASSERT_GE(input, 0);
    EXPECT_EQ(Messages()[input].text.substr(0, 15), "05 31 00 02 83 ");

    // A read: sent as it came, the answer fetched and reported as 0x600 + opcode.
    EXPECT_EQ(Send("06 00 01 82 01 01 00 00 08"), 1);
    const int answer = WaitFor(kBleAnswer + 2);
    ASSERT_GE(answer, 0);
    EXPECT_EQ(Messages()[answer].text.substr(0, 32), "06 00 01 82 01 01 00 00 08 12 34");
    auto sets = sim->SentReports();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0], (Bytes{6, 0, 1, 0x82, 1, 1, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // A write: stored by the keyboard, nothing reported back.
    const std::size_t before = Messages().size();
    EXPECT_EQ(Send("06 00 01 02 02 02 00 00 01 01"), 1);
    EXPECT_EQ(kb.State().slot, 1);
    // Refused and malformed reports.
    kb.FailSets(1);
    EXPECT_EQ(Send("06 00 01 02 03 02 00 00 01 02"), 0);
    EXPECT_EQ(Send("06 00 01 02 03 02 00 00 01 0Z"), 0);
    EXPECT_EQ(Send("07 00 01 02 03 02 00 00 01 02"), 0) << "not a command report";
    EXPECT_EQ(sim->SentCount(), 3u) << "the malformed ones never reached the keyboard";
    for (std::size_t i = before; i < Messages().size(); ++i)
        EXPECT_NE(Messages()[i].code & 0xF00, kBleAnswer);

    sim->Unplug(kb);
    ASSERT_GE(WaitFor(kBleLinkLost), 0);
    EXPECT_FALSE(bridge->Linked());
    EXPECT_EQ(Send("06 00 01 02 03 02 00 00 01 02"), 0);

    // Back again: a new attempt links it.
    sim->Plug(kb);
    const std::size_t lost = Messages().size();
    bridge->Connect("Talq K104 BLE", 7, 2065);
    EXPECT_GE(WaitFor(kBleLinkUp, lost), 0);
}

// A read the keyboard leaves unanswered is tried as a wired read is, then given up: no answer
// is reported, the send itself went through.
TEST_F(BleBridgeTest, UnansweredReadReportsNothing) {
    SimDevice& kb = sim->AddDevice(SimDeviceKind::BleKeyboard);
    bridge->Connect("Talq K104 BLE", 7, 2065);
    ASSERT_EQ(WaitFor(kBleLinkUp), 0);
    kb.SetNotReadyFetches(100);
    EXPECT_EQ(Send("06 00 01 81 01 00 00 00 03"), 1);
    int gets = 0;
    for (const auto& e : sim->Log()) gets += e.direction == SimDirection::GetFeature;
    EXPECT_EQ(gets, 5);
    for (const auto& m : Messages()) EXPECT_NE(m.code & 0xF00, kBleAnswer);
}

}  // namespace
