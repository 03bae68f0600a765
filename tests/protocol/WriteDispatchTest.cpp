// The write dispatcher: what each request block turns into on the wire.
#include "tests/protocol/ProtocolFixture.h"

namespace {
// One report a case expects. The sequence number is left out because the loop supplies it,
// counting from 1 within the case.
struct Expect {
    std::uint8_t command, sub;
    int address;
    Bytes payload;
};
}  // namespace

using WriteDispatchTest = ProtocolTest;

// Each case fills a blank request, writes it through the keyboard's link and compares the result
// and the full list of reports. A refused request expects 0 and, apart from the two bad lighting
// record numbers, no report at all.
TEST_F(WriteDispatchTest, OpcodesOnTheWire) {
    struct Case {
        const char* name;
        std::function<void(DeviceRequest&)> fill;
        int result;
        std::vector<Expect> reports;
    };
    // The lighting header carries the mode byte unchanged, then the effect mask low byte first:
    // 0x1234 becomes 34 12.
    Bytes lightingHeader(25, 0);
    lightingHeader[0] = 0x81;
    lightingHeader[1] = 0x34;
    lightingHeader[2] = 0x12;
    // The record holds speed, direction, brightness, colour mask and one colour in the colour
    // table's byte order, so 0x123456 becomes 34 56 12. The rest of its 25 bytes stay zero.
    Bytes lightingRecord(25, 0);
    lightingRecord[0] = 3;
    lightingRecord[1] = 1;
    lightingRecord[2] = 4;
    lightingRecord[3] = 0x7F;
    lightingRecord[4] = 0x34;
    lightingRecord[5] = 0x56;
    lightingRecord[6] = 0x12;
    auto lighting = [](std::uint8_t mode) {
        // The mode is captured by value because the returned function runs in the loop below, long
        // after this call's parameter is gone.
        return [mode](DeviceRequest& r) {
            r.opcode = kOpLighting;
            r.mode = mode;
            r.effectMask = 0x1234;
            r.speed = 3;
            r.direction = 1;
            r.brightness = 4;
            r.colourMask = 0x7F;
            r.colours[0] = 0x123456;
        };
    };
    const Bytes data16 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const Case cases[] = {
        {"stamp of slot 3",
         [](DeviceRequest& r) {
             r.opcode = kOpDeviceValues;
             r.subOp = kSubStamp;
             r.profile = 3;
             // Slot 3 lands at address 3 * 2 = 6. A stamp goes out high byte first, AB CD, the
             // opposite of the sleep time below.
             r.stamps[3] = 0xABCD;
         },
         1,
         {{0x02, 1, 6, {0xAB, 0xCD}}}},
        {"stamp of a slot past the four",
         [](DeviceRequest& r) {
             r.opcode = kOpDeviceValues;
             r.subOp = kSubStamp;
             // Slots run from 0 to 3, so 4 is the first value refused.
             r.profile = 4;
         },
         0,
         {}},
        {"profile",
         [](DeviceRequest& r) {
             r.opcode = kOpDeviceValues;
             r.subOp = kSubProfile;
             r.profile = 2;
         },
         1,
         {{0x02, 2, 0, {2}}}},
        {"sleep time low byte first",
         [](DeviceRequest& r) {
             r.opcode = kOpDeviceValues;
             r.subOp = kSubSleep;
             // 0x0258 is 600 and travels as 58 02.
             r.sleepSeconds = 0x0258;
         },
         1,
         {{0x02, 3, 0, {0x58, 0x02}}}},
        {"power-down time is not sent",
         [](DeviceRequest& r) {
             r.opcode = kOpDeviceValues;
             r.subOp = kSubPowerDown;
             // The field is filled in, yet the write gives 0 and sends nothing for this
             // sub-operation.
             r.powerDownSeconds = 9;
         },
         0,
         {}},
        {"sensor options",
         [](DeviceRequest& r) {
             r.opcode = kOpDeviceValues;
             r.subOp = kSubSensorOptions;
             r.sensorOptions = 3;
         },
         1,
         {{0x02, 5, 0, {3}}}},
        {"lift-off",
         [](DeviceRequest& r) {
             r.opcode = kOpDeviceValues;
             r.subOp = kSubLiftOff;
             r.liftOffCode = 2;
         },
         1,
         {{0x02, 6, 0, {2}}}},
        {"unknown value",
         [](DeviceRequest& r) {
             r.opcode = kOpDeviceValues;
             r.subOp = 9;
         },
         0,
         {}},
        {"report rate",
         [](DeviceRequest& r) {
             r.opcode = kOpReportRate;
             r.rateCode = 4;
         },
         1,
         {{0x03, 0, 0, {4}}}},
        {"DPI table keeps low 16 bits",
         [](DeviceRequest& r) {
             r.opcode = kOpDpiTable;
             r.stageMask = 0x0F;
             r.currentStage = 2;
             // The payload is 20 bytes: mask, current stage, eight two-byte stage values and the
             // two-byte levels, low bytes first. 400 is 0x0190 and becomes 90 01.
             r.stageValues[0] = 400;
             // The value is wider than 16 bits on purpose: the leading 1 is dropped and 34 12 is
             // sent.
             r.stageValues[1] = 0x11234;
             r.stageLevels = 0x5678;
         },
         1,
         {{0x06, 0, 0, {0x0F, 2, 0x90, 0x01, 0x34, 0x12, 0, 0, 0,    0,
                        0,    0, 0,    0,    0,    0,    0, 0, 0x78, 0x56}}}},
        {"colour table: bits 8-15, 0-7, 16-23",
         [](DeviceRequest& r) {
             r.opcode = kOpColourTable;
             r.colours[0] = 0x123456;
             // The eighth colour fills the last three of the 24 bytes. Its set bits are 16-23,
             // which go last, giving 00 00 FF.
             r.colours[7] = 0xFF0000;
         },
         1,
         {{0x07, 0, 0, {0x34, 0x56, 0x12, 0, 0, 0, 0, 0, 0, 0,    0,    0,
                        0,    0,    0,    0, 0, 0, 0, 0, 0, 0x00, 0x00, 0xFF}}}},
        {"lighting record 1",
         lighting(0x81),
         1,
         {{0x09, 0, 0, lightingHeader}, {0x09, 0, 25, lightingRecord}}},
        {"lighting record number 0",
         lighting(0x80),
         0,
         {{0x09, 0, 0,
           [&] {
               // The header goes out before the record number is turned down, so one report is
               // expected although the write returns 0. The good case, mode 0x81, follows its
               // header with the record at address 25, one record length on.
               Bytes h = lightingHeader;
               h[0] = 0x80;
               return h;
           }()}}},
        {"lighting record number 9",
         lighting(0x49),
         0,
         {{0x09, 0, 0,
           [&] {
               Bytes h = lightingHeader;
               // As with number 0, the header with the unchanged mode is sent and the record is
               // not.
               h[0] = 0x49;
               return h;
           }()}}},
        {"0x0A value 1",
         [](DeviceRequest& r) {
             r.opcode = kOpValue0A;
             r.subOp = 1;
             // The sub-operation picks the field to send: 1 takes value1 and 5 takes value5, while
             // 2 is refused.
             r.value1 = 7;
         },
         1,
         {{0x0A, 1, 0, {7}}}},
        {"0x0A value 5",
         [](DeviceRequest& r) {
             r.opcode = kOpValue0A;
             r.subOp = 5;
             r.value5 = 8;
         },
         1,
         {{0x0A, 5, 0, {8}}}},
        {"0x0A other",
         [](DeviceRequest& r) {
             r.opcode = kOpValue0A;
             r.subOp = 2;
         },
         0,
         {}},
        {"0x70 eight bytes",
         [](DeviceRequest& r) {
             r.opcode = kOpData70;
             r.subOp = 1;
             for (int i = 0; i < 8; ++i) r.data8[i] = i + 1;
         },
         1,
         {{0x70, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8}}}},
        {"0x70 sixteen bytes",
         [](DeviceRequest& r) {
             r.opcode = kOpData70;
             r.subOp = 2;
             for (int i = 0; i < 16; ++i) r.data16[i] = i + 1;
         },
         1,
         {{0x70, 2, 0, data16}}},
        {"0x70 other",
         [](DeviceRequest& r) {
             r.opcode = kOpData70;
             // Opcode 0x70 checks its sub-operation: 1 sends eight bytes, 2 sends sixteen and 3 is
             // refused.
             r.subOp = 3;
         },
         0,
         {}},
        {"0x71 any sub",
         [](DeviceRequest& r) {
             r.opcode = kOpData71;
             // Opcode 0x71 does not look at the request's sub-operation: 9 still goes out as sub 1
             // with the eight bytes of data8.
             r.subOp = 9;
             r.data8[0] = 5;
         },
         1,
         {{0x71, 1, 0, {5, 0, 0, 0, 0, 0, 0, 0}}}},
        {"unknown opcode", [](DeviceRequest& r) { r.opcode = 0x33; }, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->ClearLog();
        // Restarting the counter makes the case's first command carry 1, whatever the cases before
        // it sent.
        kbLink.SetSequence(0);
        DeviceRequest request;
        c.fill(request);
        // The copy shows that Write leaves the caller's colours alone. Reordering their bytes in
        // place for the wire would change the request and fail the check at the end of the loop.
        const DeviceRequest before = request;
        EXPECT_EQ(kbLink.Write(request), c.result);
        std::vector<Bytes> expected;
        std::uint8_t seq = 0;
        for (const Expect& e : c.reports) {
            expected.push_back(CommandReport(e.command, ++seq, e.sub, e.address, e.payload));
        }
        // Comparing whole lists checks the count, order and content of the reports together.
        EXPECT_EQ(sim->SentReports(), expected);
        EXPECT_EQ(std::memcmp(&before.colours, &request.colours, sizeof(before.colours)), 0);
    }
}

// A key takes four bytes. The keyboard has two banks of 160 keys and the mouse one of 16, and a
// run must lie within one bank. Index 319 is key 159 of the second bank, so its address is 159 * 4
// = 636.
TEST_F(WriteDispatchTest, KeyBanks) {
    const std::uint8_t records[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* name;
        int page;
        // Nonzero asks for the knob bank first. Index 3 gives sub 0 at 3 * 4 = 12, and index 11
        // gives sub 1 at (11 - 10) * 4 = 4. Index 5 is in neither group and is treated as an
        // ordinary key.
        int knob;
        // Cast to 16 bits for the call, so a negative index such as -1 arrives as 0xFFFF, far past
        // both banks.
        int index;
        // Bytes, not keys: 32 means eight keys. A run of eight from 152 ends at key 159 and fits,
        // while one from 156 would reach 163 and is refused. The length must also be a multiple of
        // four and at most 32.
        int length;
        int command, sub, address;  // command -1: refused
    };
    const Case cases[] = {
        {"keyboard first bank", 2, 0, 7, 4, 0x04, 0, 28},
        {"keyboard second bank starts at 160", 2, 0, 160, 4, 0x04, 1, 0},
        {"keyboard last key", 2, 0, 319, 4, 0x04, 1, 636},
        {"keyboard past the banks", 2, 0, 320, 4, -1, 0, 0},
        {"keyboard negative index", 2, 0, 0xFFFF, 4, -1, 0, 0},
        {"knob key", 2, 1, 3, 4, 0x05, 0, 12},
        {"Fn-layer knob key", 2, 1, 11, 4, 0x05, 1, 4},
        {"knob index 5 falls through to the key bank", 2, 1, 5, 4, 0x04, 0, 20},
        {"mouse key", 1, 0, 15, 4, 0x04, 0, 60},
        {"mouse key past its bank", 1, 0, 16, 4, -1, 0, 0},
        {"eight keys from 152", 2, 0, 152, 32, 0x04, 0, 608},
        {"eight keys running past the first bank", 2, 0, 156, 32, -1, 0, 0},
        {"eight keys ending the second bank", 2, 0, 312, 32, 0x04, 1, 608},
        {"eight keys running past the second bank", 2, 0, 313, 32, -1, 0, 0},
        {"eight mouse keys from 8", 1, 0, 8, 32, 0x04, 0, 32},
        {"eight mouse keys from 9", 1, 0, 9, 32, -1, 0, 0},
        {"odd length", 2, 0, 0, 6, -1, 0, 0},
        {"length past 32", 2, 0, 0, 36, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->ClearLog();
        DeviceLink& link = c.page == 2 ? kbLink : mouseLink;
        link.SetSequence(0);
        WireCommand command;
        // The link's own bank sets the limits, so index 16 is refused for the mouse but would fit
        // the keyboard. Send is skipped when encoding fails, since the command is then not meant
        // for use.
        const int result = EncodeKeyRun(static_cast<std::uint16_t>(c.index), records, c.knob,
                                        c.length, link.Bank(), command)
                               ? link.Send(command)
                               : 0;
        if (c.command < 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(sim->SentCount(), 0u);
            // Leaving here also keeps the refused length of 36 away from the comparison below,
            // which copies that many bytes out of a 32-byte array.
            continue;
        }
        EXPECT_EQ(result, 1);
        ASSERT_EQ(sim->SentCount(), 1u);
        EXPECT_EQ(sim->Log()[0].device, (c.page == 2 ? keyboard : mouse)->Name());
        EXPECT_EQ(sim->SentReports()[0], CommandReport(static_cast<std::uint8_t>(c.command), 1,
                                                       static_cast<std::uint8_t>(c.sub), c.address,
                                                       Bytes(records, records + c.length)));
    }
}

// Direct key writes and key requests share the link's counter, so the second report carries number
// 2. The device state is checked as well as the reports.
TEST_F(WriteDispatchTest, DirectKeysAndKeyRequests) {
    std::uint8_t direct[32];
    for (int i = 0; i < 32; ++i) direct[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(kbLink.WriteKeys(152, direct, 32), 1);
    DeviceRequest request;
    request.opcode = kOpKnobKey;
    request.keyIndex = 10;
    request.knobKey = 1;
    // The record ends in a zero byte, so it is copied by length and not as a string.
    std::memcpy(request.keyRecord, "\x0A\x01\x02\x00", 4);
    EXPECT_EQ(kbLink.Write(request), 1);
    const auto sent = sim->SentReports();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], CommandReport(0x04, 1, 0, 608, Bytes(direct, direct + 32)));
    EXPECT_EQ(sent[1], CommandReport(0x05, 2, 1, 0, {0x0A, 0x01, 0x02, 0x00}));
    const SimDeviceState s = keyboard->State();
    // Keys 152 to 159 end at byte 639, the last of the 160 * 4 in the bank, which holds the last
    // value sent, 31.
    EXPECT_EQ(s.keyBanks[0][608 + 31], 31);
    // Knob index 10 is the first key of the second knob bank, at offset 0.
    EXPECT_EQ(s.knobBanks[1][0], 0x0A);
}

TEST_F(WriteDispatchTest, EachLinkWritesToItsOwnDevice) {
    // The keyboard linked over Bluetooth LE changes nothing for the mouse's link.
    auto bridge = std::make_shared<SimBleBridge>();
    kbLink.SetBridge(bridge);
    const struct {
        const char* name;
        bool keyboardOverBle;
    } cases[] = {{"keyboard by cable", false}, {"keyboard over Bluetooth LE", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->ClearLog();
        kbLink.UseBle(c.keyboardOverBle);
        DeviceRequest rate;
        rate.opcode = kOpReportRate;
        rate.rateCode = 8;
        EXPECT_EQ(mouseLink.Write(rate), 1);
        EXPECT_EQ(mouse->State().rateCode, 8);
        EXPECT_EQ(keyboard->State().rateCode, 0);
        // The second pass writes the same rate as the first, so the log, cleared at the start of
        // the pass, shows that this write reached the mouse.
        ASSERT_EQ(sim->Log().size(), 1u);
        EXPECT_EQ(sim->Log()[0].device, mouse->Name());
        EXPECT_TRUE(bridge->Texts().empty()) << "nothing of the mouse's goes to the bridge";
        // Comes last in the pass: the one failure is used up by the next write, so the following
        // pass starts with a working device.
        mouse->FailSets(1);
        EXPECT_EQ(mouseLink.Write(rate), 0) << "a failed send is reported";
    }
}

TEST_F(WriteDispatchTest, BridgeRequests) {
    DeviceRequest request;
    request.opcode = kOpBleLink;
    request.names = "Talq K104,Talq BT";
    EXPECT_EQ(kbLink.Write(request), 0) << "no bridge";
    request.opcode = kOpBleStatus;
    EXPECT_EQ(kbLink.Write(request), 0);

    auto bridge = std::make_shared<SimBleBridge>();
    kbLink.SetBridge(bridge);
    bridge->status = -3;
    // The status comes back as the write's own result, so a negative value must survive the
    // widening to int.
    EXPECT_EQ(kbLink.Write(request), -3) << "the status, sign-extended";
    EXPECT_EQ(mouseLink.Write(request), 0) << "the mouse's link has no bridge";
    request.opcode = kOpBleLink;
    EXPECT_EQ(kbLink.Write(request), 0) << "connect always gives 0";
    // Connecting returns 0 just as a missing bridge does, so the call count is what shows that the
    // request arrived.
    EXPECT_EQ(bridge->ConnectCount(), 1);
    EXPECT_EQ(bridge->ConnectNames(), "Talq K104,Talq BT");
    EXPECT_EQ(sim->SentCount(), 0u);
}

// Walks one link through open, use, close, failed opens and a second open, reusing one request
// block. Fields not set again keep their earlier values.
TEST_F(WriteDispatchTest, OpenByIdsAndClose) {
    // A link without a handle of its own takes the collections it opens by IDs.
    DeviceLink link(KeyBank::Mouse);
    DeviceRequest request;
    request.opcode = kOpOpenByIds;
    request.productId = kTalqM8ProductId;
    request.vendorId = kTalqVendorId;
    std::strcpy(request.productName, "Talq M8 Mouse");
    EXPECT_EQ(link.Write(request), 1);
    EXPECT_TRUE(IsHidHandleOpen(link.OpenedReadHandle()));
    EXPECT_EQ(SendCommand(link, 0x03, 0, 0, 1, reinterpret_cast<const std::uint8_t*>("\x02")), 1);
    EXPECT_EQ(mouse->State().rateCode, 2);
    // An input report sent by the mouse must be readable through the opened handle, which shows
    // that the open covers input as well as commands.
    mouse->SendMouseReport(1, 0, 0, 0, 0);
    std::uint8_t input[64];
    EXPECT_EQ(HidRead(link.OpenedReadHandle(), input, sizeof(input), 0), kSimInputReportLength);

    request.opcode = kOpCloseOpened;
    EXPECT_EQ(link.Write(request), 1);
    EXPECT_EQ(link.OpenedReadHandle(), kNoHidHandle);
    sim->ClearLog();
    EXPECT_EQ(SendCommand(link, 0x03, 0, 0, 1, reinterpret_cast<const std::uint8_t*>("\x04")), 0)
        << "closed: the link has no collection left";
    // The refused command asked for 4; the rate is still the 2 set before closing.
    EXPECT_EQ(mouse->State().rateCode, 2);

    const struct {
        const char* name;
        int product;
        const char* text;
    } misses[] = {{"wrong name", kTalqM8ProductId, "Other"}, {"wrong product", 0x1234, ""}};
    for (const auto& m : misses) {
        SCOPED_TRACE(m.name);
        request.opcode = kOpOpenByIds;
        request.productId = m.product;
        std::strcpy(request.productName, m.text);
        EXPECT_EQ(link.Write(request), 0);
        EXPECT_EQ(link.Opened(), 0);
    }
    // The opcode and vendor ID are still those of an open request, so just the product and name
    // need to change.
    request.productId = kTalqK104ProductId;
    request.productName[0] = 0;  // no name: any product string passes
    EXPECT_EQ(link.Write(request), 1);
    EXPECT_EQ(link.Opened(), 1);
}
