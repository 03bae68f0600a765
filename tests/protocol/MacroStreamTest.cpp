// The device macro stream: encoding, chunked writes and reads through the simulator.
#include "device/MacroStream.h"

#include "tests/protocol/ProtocolFixture.h"

namespace {

struct Event {
    std::uint8_t code, state;
    std::int32_t delay;
    std::uint16_t e0 = 0, e1 = 0;
};

// num serves as the write index while the parallel arrays fill, and ends as the event count. The
// list has to fit the arrays, as no bound is checked here.
MacroDataBlock Macro(std::initializer_list<Event> events, std::uint16_t repeat = 1) {
    MacroDataBlock m;
    m.macRpt = repeat;
    for (const Event& e : events) {
        m.macVal[m.num] = e.code;
        m.macSta[m.num] = e.state;
        m.macDly[m.num] = e.delay;
        m.extVal[m.num][0] = e.e0;
        m.extVal[m.num][1] = e.e1;
        ++m.num;
    }
    return m;
}

Bytes EventBytes(const MacroDataBlock& m) {
    Bytes stream;
    EXPECT_TRUE(BuildMacroStream(m, stream));
    return Bytes(stream.begin() + 4, stream.end());
}

}  // namespace

// A key event is its code and one byte: the delay in the low seven bits, the top bit set for a
// release, so a release with delay 5 gives 0x85. From 128 on, that byte holds 127, and a marker
// 0xFF is followed by the rest in three bytes, low byte first: 200 - 127 = 73 = 0x49. A rest too
// big for 24 bits becomes 0xFFFFFF; it is not cut to its low bytes, which would be 80 FF FF here.
TEST(MacroStreamEncode, EventForms) {
    // A move is 0xFE, a delay byte, then X and Y as signed 16-bit numbers, low byte first. State 3
    // to 6 picks the signs, so distance 10 with state 3 becomes -10 = F6 FF. The delay byte is
    // full at 255: delay 256 gives FF, the marker FF, then 1. A DPI step keeps the low byte of e0
    // (0x0103 gives 03) and has no delay byte, so 300 = 0x12C follows the marker undivided.
    const struct {
        const char* name;
        MacroDataBlock macro;
        Bytes events;
    } cases[] = {
        {"press 20, release 200",
         Macro({{0x04, 1, 20}, {0x04, 2, 200}}),
         {0x04, 0x14, 0x04, 0xFF, 0xFF, 0x49, 0x00, 0x00}},
        {"press with delay 127 is short", Macro({{0x04, 1, 127}}), {0x04, 0x7F}},
        {"press with delay 128 is long",
         Macro({{0x04, 1, 128}}),
         {0x04, 0x7F, 0xFF, 0x01, 0x00, 0x00}},
        {"release with delay 5", Macro({{0xE8, 2, 5}}), {0xE8, 0x85}},
        {"negative delay counts as 0", Macro({{0x04, 1, -9}}), {0x04, 0x00}},
        {"huge delay keeps 24 bits",
         Macro({{0x04, 1, 0x7FFFFFFF}}),
         {0x04, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"DPI step without delay", Macro({{0xFD, 9, 0, 0x0103}}), {0xFD, 0x03}},
        {"DPI step with delay", Macro({{0xFD, 9, 300, 2}}), {0xFD, 0x02, 0xFF, 0x2C, 0x01, 0x00}},
        {"move left-up, delay 255",
         Macro({{0xFE, 3, 255, 10, 5}}),
         {0xFE, 0xFF, 0xF6, 0xFF, 0xFB, 0xFF}},
        {"move left-up, delay 256",
         Macro({{0xFE, 3, 256, 10, 5}}),
         {0xFE, 0xFF, 0xF6, 0xFF, 0xFB, 0xFF, 0xFF, 0x01, 0x00, 0x00}},
        {"move left-down negates X",
         Macro({{0xFE, 4, 1, 1, 2}}),
         {0xFE, 0x01, 0xFF, 0xFF, 0x02, 0x00}},
        {"move right-up negates Y",
         Macro({{0xFE, 5, 1, 1, 2}}),
         {0xFE, 0x01, 0x01, 0x00, 0xFE, 0xFF}},
        {"move right-down keeps both",
         Macro({{0xFE, 6, 1, 1, 2}}),
         {0xFE, 0x01, 0x01, 0x00, 0x02, 0x00}},
        {"codes outside the device's vocabulary are left out",
         Macro({{0x04, 1, 1}, {0xF7, 0, 0}, {0x00, 0, 50}, {0xFF, 1, 0}, {0x04, 2, 1}}),
         {0x04, 0x01, 0x04, 0x81}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EventBytes(c.macro), c.events);
    }
}

TEST(MacroStreamEncode, HeaderAndLimit) {
    Bytes stream;
    ASSERT_TRUE(BuildMacroStream(Macro({}, 0x0302), stream));
    // The repeat count 0x0302 goes out low byte first. The length after it counts event bytes, not
    // the header, so it is 0 here.
    EXPECT_EQ(stream, (Bytes{0x02, 0x03, 0x00, 0x00}));

    // 84 long key events take 504 bytes: 508 with the header. Two more short ones reach 512.
    MacroDataBlock m;
    for (int i = 0; i < 84; ++i) {
        m.macVal[i] = 0x04;
        m.macSta[i] = 1;
        m.macDly[i] = 1000;
    }
    m.num = 84;
    // Delay 0 makes these two short, two bytes each: 508 + 4 is exactly the limit, which still has
    // to be accepted.
    m.macVal[84] = m.macVal[85] = 0x05;
    m.num = 86;
    ASSERT_TRUE(BuildMacroStream(m, stream));
    EXPECT_EQ(stream.size(), 512u);
    EXPECT_EQ(stream[2] | stream[3] << 8, 508);
    m.macVal[86] = 0x05;
    m.num = 87;
    EXPECT_FALSE(BuildMacroStream(m, stream)) << "513 bytes";

    // A full block of long moves would be 5000 bytes: refused while building, never overrun.
    MacroDataBlock moves;
    for (int i = 0; i < kMacroMaxEvents; ++i) {
        moves.macVal[i] = 0xFE;
        moves.macDly[i] = 100000;
    }
    moves.num = 0xFFFF;  // a corrupt count reads no further than the arrays
    EXPECT_FALSE(BuildMacroStream(moves, stream));
    EXPECT_LE(stream.size(), 512u);
}

TEST(MacroStreamDecode, EventsBackFromStream) {
    const Bytes stream = {0x05, 0x00, 26,   0x00, 0x04, 0x14,  // press 20
                          0x04, 0xFF, 0xFF, 0x49, 0x00, 0x00,  // release 200
                          0xFE, 0xFF, 0xF6, 0xFF, 0xFB, 0xFF, 0xFF, 0x01, 0x00, 0x00,  // move
                          0xF0, 0x00,                                                  // unknown
                          0xFD, 0x07};                                                 // DPI
    const MacroDataBlock m = DecodeMacroStream(stream.data(), stream.size());
    EXPECT_EQ(m.macRpt, 5);
    ASSERT_EQ(m.num, 4);
    EXPECT_EQ(m.numXY, 1);
    EXPECT_EQ(m.numCpi, 1);
    EXPECT_EQ(m.rptType, 0);
    EXPECT_EQ(m.macSta[0], 1);
    EXPECT_EQ(m.macDly[0], 20);
    EXPECT_EQ(m.macSta[1], 2);
    EXPECT_EQ(m.macDly[1], 200);
    EXPECT_EQ(m.macVal[2], 0xFE);
    // The direction is not turned back into a state: it stays in the signed offsets, held in
    // extVal as 16-bit patterns, hence the casts below (0xFFF6 is -10).
    EXPECT_EQ(m.macSta[2], 0);
    EXPECT_EQ(m.macDly[2], 256);
    EXPECT_EQ(static_cast<std::int16_t>(m.extVal[2][0]), -10);
    EXPECT_EQ(static_cast<std::int16_t>(m.extVal[2][1]), -5);
    EXPECT_EQ(m.macVal[3], 0xFD) << "an unknown code leaves no hole";
    EXPECT_EQ(m.extVal[3][0], 7);

    // A stream cut short reads the missing bytes as zero.
    const Bytes cut = {0x01, 0x00, 0x02, 0x00, 0xFE};
    // The length promises two bytes and one is there. The move still counts as an event, with
    // offset 0.
    const MacroDataBlock c = DecodeMacroStream(cut.data(), cut.size());
    EXPECT_EQ(c.num, 1);
    EXPECT_EQ(c.extVal[0][0], 0);
}

class MacroStreamDevice : public ProtocolTest {
protected:
    // A macro write of one device macro slot on a link (the keyboard's unless named).
    int WriteMacroData(std::uint16_t id, std::uint8_t slot, const MacroDataBlock& macro, int knob,
                       DeviceLink* link = nullptr) {
        DeviceRequest request;
        request.opcode = kOpMacro;
        request.macroId = id;
        request.subOp = slot;
        request.macro = macro;
        request.knobKey = knob;
        return (link ? *link : kbLink).Write(request);
    }
    // There is no slot argument: a read picks the slot by macroId, while a write sends subOp. On
    // failure the returned block shows what Read left in the request.
    MacroDataBlock ReadMacroData(std::uint16_t id, int knob, bool* ok,
                                 DeviceLink* link = nullptr) {
        DeviceRequest request;
        request.opcode = kOpMacro;
        request.macroId = id;
        request.knobKey = knob;
        *ok = (link ? *link : kbLink).Read(request) == 1;
        return request.macro;
    }
};

TEST_F(MacroStreamDevice, WriteInChunksAndReadBack) {
    MacroDataBlock m;
    m.macRpt = 3;
    for (int i = 0; i < 40; ++i) {  // 40 x 6 bytes + 4 = 244: eight chunks, the last 20 bytes
        m.macVal[i] = static_cast<std::uint8_t>(0x04 + i);
        m.macSta[i] = static_cast<std::uint8_t>(1 + i % 2);
        // Delays above 127 give six bytes an event and differ from one event to the next, so a
        // chunk lost or out of order shows up.
        m.macDly[i] = 1000 + i;
    }
    m.num = 40;
    // Index 7 and slot 2 differ, which shows that the report carries the slot; the read below
    // therefore asks for 2.
    EXPECT_EQ(WriteMacroData(7, 2, m, 0), 1);
    const auto sent = sim->SentReports();
    ASSERT_EQ(sent.size(), 8u);
    for (std::size_t k = 0; k < sent.size(); ++k) {
        EXPECT_EQ(sent[k][3], 0x08);
        EXPECT_EQ(sent[k][5], 2) << "the slot is the sub-command";
        // The address is the chunk's offset in the stream: the last starts at 224, which leaves
        // 244 - 224 = 20 bytes.
        EXPECT_EQ(sent[k][6] | sent[k][7] << 8, static_cast<int>(32 * k));
        EXPECT_EQ(sent[k][8], k == 7 ? 20 : 32);
    }
    EXPECT_EQ(sleeper.Pauses(), std::vector<int>(8, 50));

    sim->ClearLog();
    sleeper.Clear();
    bool ok = false;
    const MacroDataBlock back = ReadMacroData(2, 0, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back.macRpt, 3);
    ASSERT_EQ(back.num, 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(back.macVal[i], m.macVal[i]);
        EXPECT_EQ(back.macSta[i], m.macSta[i]);
        EXPECT_EQ(back.macDly[i], m.macDly[i]);
    }
    const auto asks = sim->SentReports();
    // The first answer holds the length, 240; with the header that makes 244 bytes, so seven more
    // requests follow.
    ASSERT_EQ(asks.size(), 8u);
    EXPECT_EQ(asks[0], CommandReport(0x88, asks[0][4], 2, 0, Bytes(32, 0)));
}

TEST_F(MacroStreamDevice, WriteEdges) {
    // An empty macro is the four header bytes in one chunk.
    MacroDataBlock empty;
    empty.macRpt = 0x0102;
    EXPECT_EQ(WriteMacroData(0, 1, empty, 0), 1);
    ASSERT_EQ(sim->SentCount(), 1u);
    EXPECT_EQ(sim->SentReports()[0], CommandReport(0x08, 1, 1, 0, {0x02, 0x01, 0, 0}));

    // Too long: -1, nothing sent.
    sim->ClearLog();
    MacroDataBlock big;
    for (int i = 0; i < 100; ++i) {
        big.macVal[i] = 0x04;
        big.macDly[i] = 5000;
    }
    big.num = 100;
    // -1 tells a macro that is too long from the 0 of a refused index.
    EXPECT_EQ(WriteMacroData(0, 1, big, 0), -1);
    EXPECT_EQ(sim->SentCount(), 0u);

    // Key index acceptance by a mouse's link; the keyboard's takes any index.
    const struct {
        int page;
        std::uint16_t id;
        int knob;
        int expected;
    } cases[] = {
        {1, 15, 0, 1}, {1, 16, 0, 0},  {1, 12, 1, 1},  {1, 12, 0, 1},
        {1, 14, 1, 1}, {1, 200, 1, 0}, {2, 300, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " index " << c.id);
        DeviceLink& link = c.page == 1 ? mouseLink : kbLink;
        sim->ClearLog();
        // The slot stays 0 throughout, so what decides is the link and the index with its knob
        // flag. An empty macro is one chunk, hence one report on success.
        EXPECT_EQ(WriteMacroData(c.id, 0, empty, c.knob, &link), c.expected);
        EXPECT_EQ(sim->SentCount(), c.expected ? 1u : 0u);
    }
}

// Every one of the mouse's sixteen macro slots, the last included, holds a macro written to it
// and gives it back; a seventeenth is refused both ways and nothing goes to the mouse.
TEST_F(MacroStreamDevice, MouseSlotsReadBackUpToTheLast) {
    const struct {
        std::uint16_t slot;
        bool held;
    } cases[] = {{0, true}, {14, true}, {15, true}, {16, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        MacroDataBlock m;
        // The repeat count and the codes depend on the slot, so an answer from another slot is
        // noticed.
        m.macRpt = static_cast<std::uint16_t>(c.slot + 2);
        for (int i = 0; i < 16; ++i) {  // 16 x 2 bytes + 4: two chunks
            m.macVal[i] = static_cast<std::uint8_t>(0x04 + c.slot + i / 2);
            m.macSta[i] = static_cast<std::uint8_t>(1 + i % 2);
            m.macDly[i] = 10 + i;
        }
        m.num = 16;
        sim->ClearLog();
        EXPECT_EQ(WriteMacroData(c.slot, static_cast<std::uint8_t>(c.slot), m, 0, &mouseLink),
                  c.held ? 1 : 0);
        // Starts as the opposite of what is expected, so a flag left untouched fails the check.
        bool ok = !c.held;
        const MacroDataBlock back = ReadMacroData(c.slot, 0, &ok, &mouseLink);
        EXPECT_EQ(ok, c.held);
        if (!c.held) {
            // The log was last cleared before the write, so this covers the write and the read
            // together.
            EXPECT_EQ(sim->SentCount(), 0u);
            EXPECT_EQ(back.num, 0);
            continue;
        }
        EXPECT_EQ(mouse->State().macroSlots[c.slot][0], m.macRpt);
        EXPECT_EQ(back.macRpt, m.macRpt);
        ASSERT_EQ(back.num, m.num);
        for (int i = 0; i < m.num; ++i) {
            EXPECT_EQ(back.macVal[i], m.macVal[i]) << i;
            EXPECT_EQ(back.macSta[i], m.macSta[i]) << i;
            EXPECT_EQ(back.macDly[i], m.macDly[i]) << i;
        }
    }
}

TEST_F(MacroStreamDevice, EarlierChunkFailureIsNotReported) {
    MacroDataBlock m;
    for (int i = 0; i < 20; ++i) {
        m.macVal[i] = 0x04;
        m.macDly[i] = 1;
    }
    m.num = 20;  // 44 bytes: two chunks
    keyboard->FailSets(1);
    // The first chunk fails and the result is still 1, so a 1 doesn't prove that the device holds
    // the whole macro.
    EXPECT_EQ(WriteMacroData(0, 0, m, 0), 1);
    EXPECT_EQ(sim->SentCount(), 2u) << "a failed chunk does not stop the next";
}

TEST_F(MacroStreamDevice, ReadFailuresGiveAnEmptyMacro) {
    MacroDataBlock m;
    for (int i = 0; i < 20; ++i) {
        m.macVal[i] = 0x04;
        m.macDly[i] = 1;
    }
    m.num = 20;
    ASSERT_EQ(WriteMacroData(0, 3, m, 0), 1);
    const struct {
        const char* name;
        std::uint16_t id;
        int knob;
        std::function<void()> fault;
        std::size_t requests;
    } cases[] = {
        {"index out of range", 16, 0, [] {}, 0},
        {"knob index out of range", 2, 1, [] {}, 0},
        {"first chunk never ready", 3, 0, [&] { keyboard->SetNotReadyFetches(5); }, 5},
        {"second chunk never ready", 3, 0,
         [&] {
             // The prepared first answer announces 40 event bytes, so a second chunk is needed;
             // its five tries then fail, which makes 1 + 5 requests.
             keyboard->SetNextAnswer(CommandReport(0x88, 0, 3, 0, {1, 0, 40, 0}));
             keyboard->SetNotReadyFetches(5);
         },
         6},
        {"count above sixteen chunks", 3, 0,
         [&] { keyboard->ModifyState([](SimDeviceState& s) { s.macroSlots[3][3] = 0x02; }); }, 1},
        {"unplugged after the first chunk", 3, 0,
         [&] {
             // Takes back the high length byte set by the row before, where 0x0228 + 4 = 556 bytes
             // was over the limit of 512. The rows have to run in this order.
             keyboard->ModifyState([](SimDeviceState& s) { s.macroSlots[3][3] = 0; });
             keyboard->UnplugAfterSets(2);
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->ClearLog();
        c.fault();
        bool ok = true;
        const MacroDataBlock back = ReadMacroData(c.id, c.knob, &ok);
        EXPECT_FALSE(ok);
        // What the first chunk brought is dropped too: a failed read hands out no partial macro.
        EXPECT_EQ(back.num, 0);
        EXPECT_EQ(back.macVal[0], 0);
        // A 0 in the table leaves the number of requests unchecked.
        if (c.requests) {
            EXPECT_EQ(sim->SentCount(), c.requests);
        }
    }
}
