// The read dispatcher against a simulated device: requests, tries, pauses and where answers land.
#include "device/MacroStream.h"
#include "tests/protocol/ProtocolFixture.h"

class ReadDispatchTest : public ProtocolTest {
protected:
    // GoogleTest builds a new fixture object for each test, so the block starts afresh there;
    // loops that need a clean one reset it themselves.
    DeviceRequest request;
};

TEST_F(ReadDispatchTest, AnswersLandInTheBlock) {
    // None of the values set here is 0, so a field left unfilled fails its check.
    keyboard->ModifyState([](SimDeviceState& s) {
        const std::uint16_t stamps[4] = {0x1234, 0x5678, 0x9ABC, 0xDEF0};
        std::memcpy(s.stamps, stamps, sizeof(stamps));
        s.slot = 2;
        s.sleepSeconds = 600;
        s.powerDownSeconds = 0x1234;
        s.sensorOptions = 3;
        s.liftOffCode = 2;
        s.chargeCount = 9;
        s.rateCode = 4;
        s.dpiMask = 0x3F;
        s.dpiCurrent = 1;
        s.dpiValues[0] = 0x0104;
        s.dpiValues[7] = 9;
        // The bytes stand for bits 8-15, 0-7 and 16-23 in that order, so 34 56 12 reads back as
        // 0x123456.
        s.colourTable[0] = 0x34;
        s.colourTable[1] = 0x56;
        s.colourTable[2] = 0x12;
        s.value1 = 0x11;
        s.value5 = 0x55;
        s.linkState = 1;
        s.battery = 0xE4;
        s.chipIndex = 2;
        // Key records are four bytes: knob index 1 lies at address 4, and index 15 in the key bank
        // at 60.
        s.knobBanks[0][4] = 0x0B;
        s.keyBanks[0][60] = 0x0C;
        for (int i = 0; i < 8; ++i) s.data71[i] = static_cast<std::uint8_t>(0x70 + i);
    });
    struct Case {
        // prepare fills in what a request needs beyond opcode and sub-operation; command, address
        // and length are what the device must be asked; check looks at where the answer went.
        // Reading sets the top bit of the command: a macro is written with 0x08 and read with
        // 0x88.
        const char* name;
        std::uint8_t opcode, sub;
        std::function<void(DeviceRequest&)> prepare;
        std::uint8_t command;
        int address, length;
        std::function<void(const DeviceRequest&)> check;
    };
    const auto none = [](DeviceRequest&) {};
    const Case cases[] = {
        {"status", kOpBleLink, 0, none, 0x81, 0, 3,
         [](const DeviceRequest& r) {
             EXPECT_EQ(r.linkState, 1);
             EXPECT_EQ(r.battery, 0xE4);
             EXPECT_EQ(r.chipIndex, 2);
         }},
        {"stamps high byte first", kOpDeviceValues, kSubStamp, none, 0x82, 0, 8,
         [](const DeviceRequest& r) {
             EXPECT_EQ(r.stamps[0], 0x1234);
             EXPECT_EQ(r.stamps[1], 0x5678);
             EXPECT_EQ(r.stamps[2], 0x9ABC);
             EXPECT_EQ(r.stamps[3], 0xDEF0);
         }},
        {"profile", kOpDeviceValues, kSubProfile, none, 0x82, 0, 1,
         [](const DeviceRequest& r) { EXPECT_EQ(r.profile, 2); }},
        {"sleep", kOpDeviceValues, kSubSleep, none, 0x82, 0, 2,
         [](const DeviceRequest& r) { EXPECT_EQ(r.sleepSeconds, 600); }},
        {"power-down", kOpDeviceValues, kSubPowerDown, none, 0x82, 0, 2,
         [](const DeviceRequest& r) { EXPECT_EQ(r.powerDownSeconds, 0x1234); }},
        {"sensor options", kOpDeviceValues, kSubSensorOptions, none, 0x82, 0, 1,
         [](const DeviceRequest& r) { EXPECT_EQ(r.sensorOptions, 3); }},
        {"lift-off", kOpDeviceValues, kSubLiftOff, none, 0x82, 0, 1,
         [](const DeviceRequest& r) { EXPECT_EQ(r.liftOffCode, 2); }},
        {"charge count", kOpDeviceValues, kSubChargeCount, none, 0x82, 0, 1,
         [](const DeviceRequest& r) { EXPECT_EQ(r.chargeCount, 9); }},
        {"report rate", kOpReportRate, 0, none, 0x83, 0, 1,
         [](const DeviceRequest& r) { EXPECT_EQ(r.rateCode, 4); }},
        {"key", kOpKey, 0, [](DeviceRequest& r) { r.keyIndex = 15; }, 0x84, 60, 4,
         [](const DeviceRequest& r) { EXPECT_EQ(r.keyRecord[0], 0x0C); }},
        {"knob key", kOpKnobKey, 0, [](DeviceRequest& r) { r.keyIndex = 1; }, 0x85, 4, 4,
         [](const DeviceRequest& r) { EXPECT_EQ(r.keyRecord[0], 0x0B); }},
        {"DPI table, one byte per stage", kOpDpiTable, 0, none, 0x86, 0, 20,
         [](const DeviceRequest& r) {
             EXPECT_EQ(r.stageMask, 0x3F);
             EXPECT_EQ(r.currentStage, 1);
             EXPECT_EQ(r.stageValues[0], 0x04);
             EXPECT_EQ(r.stageValues[7], 9);
         }},
        {"colour table", kOpColourTable, 0, none, 0x87, 0, 24,
         [](const DeviceRequest& r) { EXPECT_EQ(r.colours[0], 0x123456u); }},
        {"0x0A value 1", kOpValue0A, 1, none, 0x8A, 0, 1,
         [](const DeviceRequest& r) { EXPECT_EQ(r.value1, 0x11); }},
        {"0x0A value 5", kOpValue0A, 5, none, 0x8A, 0, 1,
         [](const DeviceRequest& r) { EXPECT_EQ(r.value5, 0x55); }},
        {"0x71", kOpData71, 3, none, 0xF1, 0, 8,
         [](const DeviceRequest& r) { EXPECT_EQ(r.data8[7], 0x77); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->ClearLog();
        sleeper.Clear();
        // A fresh block for each row: an answer kept from the row before can't pass for a new one.
        // This must come before prepare, which may set the key index.
        request = DeviceRequest{};
        request.opcode = c.opcode;
        request.subOp = c.sub;
        c.prepare(request);
        // Fixes the counter so that the next command carries 10 and the whole report can be
        // compared.
        kbLink.SetSequence(9);
        EXPECT_EQ(kbLink.Read(request), 1);
        c.check(request);
        const auto sent = sim->SentReports();
        ASSERT_EQ(sent.size(), 1u);
        // The sub-operation goes out with 0x82 and 0x8A. 0xF1 sends 1 although its row asks for 3,
        // and the other commands send 0.
        const std::uint8_t sub = c.command == 0xF1   ? 1
                                 : c.command == 0x82 ? c.sub
                                 : c.command == 0x8A ? c.sub
                                                     : 0;
        EXPECT_EQ(sent[0], CommandReport(c.command, 10, sub, c.address, {}, c.length));
        // One pause between asking and fetching. The further 20 of a failed try must not appear.
        EXPECT_EQ(sleeper.Pauses(), std::vector<int>{50});
    }
}

TEST_F(ReadDispatchTest, FiveUnansweredTries) {
    keyboard->SetNotReadyFetches(100);
    request.opcode = kOpDeviceValues;
    request.subOp = kSubProfile;
    // A 7 put in beforehand shows whether a failed read touches the field.
    request.profile = 7;
    EXPECT_EQ(kbLink.Read(request), 0);
    EXPECT_EQ(request.profile, 7) << "nothing stored";
    EXPECT_EQ(sim->SentCount(), 5u);
    // A failed try pauses 50 before the fetch and 20 after it, the fifth included.
    EXPECT_EQ(sleeper.Pauses(), (std::vector<int>{50, 20, 50, 20, 50, 20, 50, 20, 50, 20}));

    // Ready on the third try: three requests, each a new sequence number.
    keyboard->SetNotReadyFetches(2);
    sim->ClearLog();
    EXPECT_EQ(kbLink.Read(request), 1);
    const auto sent = sim->SentReports();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1][4], static_cast<std::uint8_t>(sent[0][4] + 1));
}

TEST_F(ReadDispatchTest, OnlyAMatchingAnswerCounts) {
    request.opcode = kOpDeviceValues;
    request.subOp = kSubProfile;
    keyboard->ModifyState([](SimDeviceState& s) { s.slot = 1; });
    // Each stray carries profile 3 while the device holds 1, so the value read shows which answer
    // was used.
    const struct {
        const char* name;
        Bytes answer;
    } strays[] = {
        {"another command", CommandReport(0x86, 0, 2, 0, {3})},
        {"another sub-command", CommandReport(0x82, 0, 3, 0, {3})},
    };
    for (const auto& s : strays) {
        SCOPED_TRACE(s.name);
        sim->ClearLog();
        keyboard->SetNextAnswer(s.answer);
        EXPECT_EQ(kbLink.Read(request), 1);
        EXPECT_EQ(request.profile, 1) << "the stray answer was not taken";
        // The stray uses up one try; the second request brings the real answer.
        EXPECT_EQ(sim->SentCount(), 2u);
    }
}

TEST_F(ReadDispatchTest, FailuresReportNothingRead) {
    // The rows share one keyboard. Five unready fetches are used up by the five tries, but the
    // unplugged keyboard isn't plugged in again, so a new row that expects requests has to come
    // before that one.
    const struct {
        const char* name;
        std::uint8_t opcode, sub;
        std::function<void()> fault;
        std::size_t requests;
    } cases[] = {
        {"failing fetch", kOpDeviceValues, kSubProfile, [&] { keyboard->FailGets(-1); }, 5},
        {"report rate without an answer", kOpReportRate, 0,
         [&] { keyboard->SetNotReadyFetches(5); }, 5},
        {"macro without an answer", kOpMacro, 0, [&] { keyboard->SetNotReadyFetches(5); }, 5},
        {"unplugged", kOpColourTable, 0, [&] { sim->Unplug(*keyboard); }, 0},
        {"value 2 of 2 is not readable", kOpDeviceValues, 9, [] {}, 0},
        {"0x0A other", kOpValue0A, 3, [] {}, 0},
        {"0x70 other", kOpData70, 3, [] {}, 0},
        {"unknown opcode", 0x44, 0, [] {}, 0},
        {"key index past 15", kOpKey, 0, [&] { request.keyIndex = 16; }, 0},
        {"knob index 2", kOpKnobKey, 0, [&] { request.keyIndex = 2; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->ClearLog();
        request = DeviceRequest{};
        request.opcode = c.opcode;
        request.subOp = c.sub;
        // Report rate differs from the profile above: a failed read sets it to 0 instead of
        // leaving the old value, and the 9 makes that visible.
        request.rateCode = 9;
        c.fault();
        EXPECT_EQ(kbLink.Read(request), 0);
        EXPECT_EQ(sim->SentCount(), c.requests);
        if (c.opcode == kOpReportRate) {
            EXPECT_EQ(request.rateCode, 0);
        }
        keyboard->FailGets(0);
    }
}

TEST_F(ReadDispatchTest, MacroReadSucceedsOnlyWithAStream) {
    MacroDataBlock m;
    m.macRpt = 2;
    m.macVal[0] = 0x04;
    m.macSta[0] = 1;
    m.num = 1;
    DeviceRequest write;
    write.opcode = kOpMacro;
    // Index and slot are both 5: the write stores by subOp, and the read below finds the macro by
    // macroId.
    write.macroId = 5;
    write.subOp = 5;
    write.macro = m;
    ASSERT_EQ(kbLink.Write(write), 1);
    request.opcode = kOpMacro;
    request.macroId = 5;
    EXPECT_EQ(kbLink.Read(request), 1);
    EXPECT_EQ(request.macro.num, 1);
    EXPECT_EQ(request.macro.macRpt, 2);
}

TEST_F(ReadDispatchTest, LightingRecordAddresses) {
    // The record of a mode lies at 25 times its low seven bits: 0x83 gives 3 x 25 = 75, 0xC3 gives
    // 67 x 25 = 1675. The top bit plays no part in the address.
    const struct {
        std::uint8_t mode;
        int recordAddress;
    } cases[] = {{0x83, 75}, {0xC3, 1675}, {0x01, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recordAddress);
        keyboard->ModifyState([&](SimDeviceState& s) {
            s.lighting[0] = c.mode;
            s.lighting[1] = 0x34;
            s.lighting[2] = 0x12;
            s.lighting[c.recordAddress] = 4;  // speed
            s.lighting[c.recordAddress + 3] = 0x05;
            s.lighting[c.recordAddress + 4] = 0xBB;  // colour 0: bits 8-15
            s.lighting[c.recordAddress + 5] = 0xCC;  // bits 0-7
            s.lighting[c.recordAddress + 6] = 0xAA;  // bits 16-23
        });
        sim->ClearLog();
        request = DeviceRequest{};
        request.opcode = kOpLighting;
        EXPECT_EQ(kbLink.Read(request), 1);
        const auto sent = sim->SentReports();
        // Two requests in a fixed order: the header at 0 brings the mode, and the mode gives the
        // address of the record.
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0][6] | sent[0][7] << 8, 0);
        EXPECT_EQ(sent[1][6] | sent[1][7] << 8, c.recordAddress);
        EXPECT_EQ(request.mode, c.mode);
        EXPECT_EQ(request.effectMask, 0x1234);
        EXPECT_EQ(request.speed, 4);
        EXPECT_EQ(request.colourMask, 5);
        EXPECT_EQ(request.colours[0], 0xAABBCCu);
    }
    // No header: the record of the mode already in the block is asked for.
    keyboard->SetNotReadyFetches(5);
    sim->ClearLog();
    request.mode = 0x02;
    // The five tries for the header fail, and the sixth request, for the record at 2 x 25 = 50,
    // succeeds. The result follows the record, so it is 1.
    EXPECT_EQ(kbLink.Read(request), 1);
    const auto sent = sim->SentReports();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[5][6], 50);
}

TEST_F(ReadDispatchTest, LongAnswerFillsOnlyItsField) {
    Bytes payload(20);
    for (int i = 0; i < 20; ++i) payload[i] = static_cast<std::uint8_t>(i + 1);
    // Twenty bytes arrive for a field of eight; the payload holds no 0, so a spill into data16
    // would show.
    keyboard->SetNextAnswer(CommandReport(0xF0, 1, 1, 0, payload));
    request.opcode = kOpData70;
    request.subOp = 1;
    EXPECT_EQ(kbLink.Read(request), 1);
    EXPECT_EQ(request.data8[7], 8);
    EXPECT_EQ(request.data16[0], 0) << "nothing spills into the next field";
}

TEST_F(ReadDispatchTest, BluetoothReads) {
    auto bridge = std::make_shared<SimBleBridge>();
    kbLink.SetBridge(bridge);
    kbLink.UseBle(true);
    request.opcode = kOpDeviceValues;
    request.subOp = kSubStamp;
    // Over Bluetooth a 1 says nothing about data in the block: the request goes out as text and
    // the fields stay as they were.
    EXPECT_EQ(kbLink.Read(request), 1);
    EXPECT_EQ(request.stamps[0], 0) << "the answer comes later through the bridge";
    ASSERT_EQ(bridge->Texts().size(), 1u);
    // A byte takes three characters, so 27 cover the nine bytes up to the length, 8. Byte 3 is the
    // command 0x82, byte 4 the sequence number and byte 5 the sub-command.
    EXPECT_EQ(bridge->Texts()[0].substr(0, 27), "06 00 01 82 01 01 00 00 08 ");
    EXPECT_TRUE(sim->Log().empty());

    // Charge count and report rate still fetch over HID.
    keyboard->ModifyState([](SimDeviceState& s) { s.chargeCount = 4; });
    request.subOp = kSubChargeCount;
    const std::size_t textsBefore = bridge->Texts().size();
    EXPECT_EQ(kbLink.Read(request), 1) << "asked and answered over HID";
    EXPECT_EQ(request.chargeCount, 4);
    EXPECT_EQ(bridge->Texts().size(), textsBefore) << "nothing of it goes to the bridge";
    const auto log = sim->Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].direction, SimDirection::SetFeature);
    EXPECT_EQ(log[0].bytes[3], 0x82);
    EXPECT_EQ(log[0].bytes[5], 7);
    EXPECT_EQ(log[1].direction, SimDirection::GetFeature);

    // Key reads: out of range gives 1 without a request.
    const std::size_t before = bridge->Texts().size();
    request.opcode = kOpKnobKey;
    request.keyIndex = 2;
    // The HID read of the same index gives 0, as FailuresReportNothingRead checks; a caller over
    // Bluetooth can't learn of the bad index from the result.
    EXPECT_EQ(kbLink.Read(request), 1);
    EXPECT_EQ(bridge->Texts().size(), before);

    // Lighting by phase: header, record of the block's mode, nothing for another phase.
    request.opcode = kOpLighting;
    // Mode 0xC3 means record address 1675 = 0x068B, written low byte first as 8b 06; the 19 after
    // it is the length, 25.
    request.mode = 0xC3;
    const struct {
        std::uint8_t phase;
        const char* address;
    } phases[] = {{1, "00 00 19 "}, {2, "8b 06 19 "}, {3, nullptr}};
    for (const auto& p : phases) {
        SCOPED_TRACE(int(p.phase));
        const std::size_t count = bridge->Texts().size();
        sleeper.Clear();
        request.phase = p.phase;
        EXPECT_EQ(kbLink.Read(request), 1);
        const auto texts = bridge->Texts();
        if (p.address) {
            ASSERT_EQ(texts.size(), count + 1);
            // Character 18 starts byte 6: address low, address high, length.
            EXPECT_EQ(texts.back().substr(18, 9), p.address);
            // The 20 comes at the end of the read even when no request went out, as phase 3 shows.
            EXPECT_EQ(sleeper.Pauses(), (std::vector<int>{50, 20}));
        } else {
            EXPECT_EQ(texts.size(), count);
            EXPECT_EQ(sleeper.Pauses(), std::vector<int>{20});
        }
    }
}
