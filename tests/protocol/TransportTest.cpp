// Command packets and each link's transport, seen from the device's side.
#include <set>
#include <thread>

#include "tests/protocol/ProtocolFixture.h"

using TransportTest = ProtocolTest;

// Each case sends one command and compares the whole report. The expected sequence number is
// incremented before each comparison, so a new link numbers its first command 1.
TEST_F(TransportTest, PacketLayout) {
    Bytes full(32);
    // The bytes run from 0xA0 to 0xBF without a repeat, so a shifted, swapped or dropped byte
    // changes the comparison.
    for (int i = 0; i < 32; ++i) full[i] = static_cast<std::uint8_t>(0xA0 + i);
    struct Case {
        const char* name;
        std::uint8_t command, sub;
        int address;
        Bytes payload;
        int expectedAddress;
    };
    const Case cases[] = {
        {"no payload", 0x83, 0, 0, {}, 0},
        {"full 32-byte payload", 0x08, 3, 0x40, full, 0x40},
        {"address low byte first", 0x84, 1, 0x1234, {1, 2, 3, 4}, 0x1234},
        {"address keeps its low 16 bits", 0x89, 0, 0x12345, {9}, 0x2345},
    };
    std::uint8_t seq = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->ClearLog();
        EXPECT_EQ(SendCommand(kbLink, c.command, c.sub, c.address,
                              static_cast<int>(c.payload.size()),
                              c.payload.empty() ? nullptr : c.payload.data()),
                  1);
        const auto sent = sim->SentReports();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], CommandReport(c.command, ++seq, c.sub, c.expectedAddress, c.payload));
    }
    // Four cases, one 50 pause after each command.
    EXPECT_EQ(sleeper.Pauses(), std::vector<int>(4, 50));
}

// A link closed by a failed open turns commands away before the pacing pause, so the pause list
// holds the five 20s of the open and no 50 from the calls after it.
TEST_F(TransportTest, RefusalsSendNothingAndDoNotPause) {
    // An open by IDs that finds nothing leaves the link closed.
    DeviceRequest open;
    open.opcode = kOpOpenByIds;
    open.productId = 0x1234;
    open.vendorId = kTalqVendorId;
    EXPECT_EQ(kbLink.Write(open), 0);
    const Bytes payload(4, 1);
    EXPECT_EQ(SendCommand(kbLink, 0x03, 0, 0, 1, payload.data()), 0);
    std::uint8_t answer[41];
    // The 0xEE fill is a marker: a byte written by Ask would replace it.
    std::memset(answer, 0xEE, sizeof(answer));
    EXPECT_EQ(kbLink.Ask(MakeCommand(0x83, 0, 0, 1), answer), 0);
    EXPECT_EQ(answer[0], 0xEE) << "the buffer stays untouched while no device is open";
    EXPECT_TRUE(sim->Log().empty());
    EXPECT_EQ(sleeper.Pauses(), std::vector<int>(5, 20)) << "only the tries' waits";
    EXPECT_EQ(MakeCommand(0x08, 0, 0, 33, Bytes(33, 1).data()).length, 32)
        << "a command holds 32 payload bytes at most";
}

TEST_F(TransportTest, SequenceWrapsAndIsSharedByReadsAndWritesOfOneLink) {
    // These 255 commands carry 1 to 255, so the next one wraps the 8-bit counter to 0.
    for (int i = 0; i < 255; ++i) SendCommand(kbLink, 0x03, 0, 0, 0);
    SendCommand(kbLink, 0x03, 0, 0, 0);
    EXPECT_EQ(sim->SentReports().back()[4], 0) << "the 256th command carries 0";
    DeviceRequest request;
    request.opcode = kOpDeviceValues;
    request.subOp = kSubProfile;
    ASSERT_EQ(kbLink.Read(request), 1);
    SendCommand(mouseLink, 0x03, 0, 0, 0);
    SendCommand(kbLink, 0x03, 0, 0, 0);
    // The last three reports are the keyboard's read, the mouse's command and the keyboard's
    // command. The read takes number 1 after the wrap, and the keyboard's next command takes 2
    // although the mouse sent in between.
    const auto sent = sim->SentReports();
    EXPECT_EQ(sent[sent.size() - 3][4], 1);
    EXPECT_EQ(sent[sent.size() - 2][4], 1) << "the mouse's link counts its own commands";
    EXPECT_EQ(sent.back()[4], 2);
}

TEST_F(TransportTest, EachLinkReachesOnlyItsDevice) {
    const struct {
        DeviceLink* link;
        SimDevice* target;
    } cases[] = {{&kbLink, keyboard}, {&mouseLink, mouse}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target->Name());
        sim->ClearLog();
        SendCommand(*c.link, 0x03, 0, 0, 0);
        DeviceRequest request;
        request.opcode = kOpDeviceValues;
        request.subOp = kSubChargeCount;
        EXPECT_EQ(c.link->Read(request), 1);
        const auto log = sim->Log();
        // The command logs one entry and the read two, so a read is a send followed by an exchange
        // for the answer.
        ASSERT_EQ(log.size(), 3u);
        for (const auto& e : log) EXPECT_EQ(e.device, c.target->Name());
    }
}

// A send that fails on an open link still pauses once, unlike one turned away after a failed open.
TEST_F(TransportTest, FailedSendStillPaces) {
    const struct {
        const char* name;
        std::function<void()> breakIt;
    } cases[] = {
        {"device refuses", [&] { keyboard->FailSets(1); }},
        {"device unplugged", [&] { sim->Unplug(*keyboard); }},
        {"no handle", [&] { kbLink.UseHid(kNoHidHandle); }},
    };
    // The cases run on one fixture and are not undone. FailSets(1) is used up by its own send, but
    // the keyboard stays unplugged for the last case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sleeper.Clear();
        c.breakIt();
        EXPECT_EQ(SendCommand(kbLink, 0x03, 0, 0, 0), 0);
        EXPECT_EQ(sleeper.Pauses(), std::vector<int>{50});
    }
}

TEST_F(TransportTest, BluetoothTextAndAnswers) {
    kbLink.UseBle(true);
    EXPECT_EQ(SendCommand(kbLink, 0x03, 0, 0, 0), 0) << "no bridge object";
    auto bridge = std::make_shared<SimBleBridge>();
    kbLink.SetBridge(bridge);
    const std::uint8_t payload[] = {0xAB, 0x0C};
    struct Case {
        const char* name;
        std::int16_t answer;
        bool fail;
        int expected;
    };
    const Case cases[] = {
        {"success", 1, false, 1},
        {"positive value kept", 7, false, 7},
        {"negative answer is a failure", -2, false, 0},
        {"failed call", 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridge->sendAnswer = c.answer;
        bridge->failCalls = c.fail;
        EXPECT_EQ(SendCommand(kbLink, 0x02, 3, 0, 2, payload), c.expected);
    }
    // The failed call's text is recorded too, so all four cases appear here.
    const auto texts = bridge->Texts();
    ASSERT_EQ(texts.size(), 4u);
    // 41 bytes, each written as two hex digits and a space, make 41 * 3 = 123 characters.
    EXPECT_EQ(texts[0].size(), 123u);
    EXPECT_EQ(texts[0].substr(0, 9), "06 00 01 ");
    // After three leading bytes come command 02, sequence 02, sub 03, address 00 00, length 02,
    // the payload ab 0c and the first filler byte. The sequence is already 2 because the send
    // without a bridge used up number 1.
    EXPECT_EQ(texts[0].substr(9, 27), "02 02 03 00 00 02 ab 0c 00 ");
    EXPECT_EQ(texts[0].back(), ' ');
    EXPECT_TRUE(sim->Log().empty()) << "nothing goes to HID while linked by Bluetooth LE";
    EXPECT_EQ(sleeper.Pauses(), std::vector<int>(5, 50));
}

// Two threads share one link. Each puts its own byte into the command, sub, low address byte and
// payload, so a report mixed from both threads would hold two different values.
TEST_F(TransportTest, ConcurrentSendersNeverInterleave) {
    constexpr int kPerThread = 200;
    auto worker = [this](std::uint8_t command) {
        DeviceLink& link = kbLink;
        for (int i = 0; i < kPerThread; ++i) {
            const std::uint8_t payload[4] = {command, command, command, command};
            SendCommand(link, command, command, command, 4, payload);
        }
    };
    std::thread a(worker, 0x03), b(worker, 0x07);
    a.join();
    b.join();
    const auto sent = sim->SentReports();
    ASSERT_EQ(sent.size(), 2u * kPerThread);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto& r = sent[i];
        const std::uint8_t c = r[3];
        EXPECT_TRUE(r[5] == c && r[6] == c && r[9] == c && r[12] == c) << "report " << i;
        // Taking a number and sending must be one step: if another thread could send in between,
        // the numbers would leave order. The cast follows the wrap, so report 255 carries 0.
        EXPECT_EQ(r[4], static_cast<std::uint8_t>(i + 1)) << "numbered in sending order";
    }
}
