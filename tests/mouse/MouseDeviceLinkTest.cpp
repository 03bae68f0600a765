// The mouse command builder against a simulated Talq M8: the exact reports, their order and
// repeats, and what the builder refuses to send.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "device/CommandTable.h"
#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "device/MacroStream.h"
#include "device/Sleeper.h"
#include "mouse/MouseDeviceLink.h"
#include "mouse/MouseTransfer.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "MouseTestUtil.h"

using Bytes = std::vector<std::uint8_t>;

namespace {

// SetUp files the library macro under these two ids, and tests bind a button to it by putting the
// same strings through Utf8ToDui. The two must stay different from the ids used for the unknown
// and the decoy entries further down.
const char* const kGroup = "11111111-2222-3333-4444-555555555555";
const char* const kMacro = "66666666-7777-8888-9999-000000000000";

// A model with three buttons sent in the order the feature file gives: position 0 to device
// key 0, position 1 to key 5, position 2 to key 2.
CMouseConfig ThreeButtonMouse() {
    CMouseConfig c;
    c.KeyNum = 3;
    // The index is one-based and 0 means no device key, so 1, 6 and 3 stand for keys 0, 5 and 2. A
    // key record takes four bytes, which gives the addresses 0, 20 and 8 that the tests expect.
    c.DeviceKeyIndex[0] = 1;
    c.DeviceKeyIndex[1] = 6;
    c.DeviceKeyIndex[2] = 3;
    // The first index of KeyMaps is the same profile number that tests pass as the second argument
    // of SendMouseSetting.
    c.KeyMaps.assign(4, CMouseConfig::MakeKeyTemplate());
    for (auto& keys : c.KeyMaps) {
        keys[L"btn_MouseKey_Click0"].Code = 1;
        keys[L"btn_MouseKey_Click1"].Code = 3;
        keys[L"btn_MouseKey_Click2"].Code = 37;
    }
    c.DPI_GEAR_NUM = 4;
    const int first[] = {7, 15, 31, 63};
    // Gears count from 1, so entry 0 is left alone here. Gear 3 is labelled 1200 and carries 31 as
    // its first value and 2 as its second; the DPI test relies on these pairs.
    for (int g = 1; g <= 4; ++g) {
        c.GearTable.labels[g] = std::to_wstring(400 * g);
        c.GearTable.firstValues[g] = first[g - 1];
        c.GearTable.secondValues[g] = g - 1;
    }
    for (int p = 0; p < 3; ++p) {
        // All eight stages start enabled, with gears running 1 2 3 4 1 2 3 4, so no stage points
        // outside the four-gear table until a test asks for it.
        for (int k = 0; k < 8; ++k) c.DpiProfiles[p].stages[k] = DpiStage{1, 1 + k % 4, 0};
    }
    // Modes 0 to 7 map to effects 0x81 to 0x88 and modes 8 to 13 have no effect. The mask below
    // has the matching eight low bits set, so change the two together.
    for (int m = 0; m < 14; ++m) c.LedEffectMap[m] = m < 8 ? 0x81 + m : 0;
    c.LedEffectMask = 0x00FF;
    return c;
}

MacroDataBlock TwoStepMacro(std::uint8_t rptType) {
    MacroDataBlock m;
    m.rptType = rptType;
    m.num = 2;
    m.macSta[0] = kMacStaPress;
    m.macVal[0] = kMacEvLeftButton;
    m.macDly[0] = 30;
    m.macSta[1] = kMacStaRelease;
    // The release carries 0x04, a code the remap passes through unchanged, so the stream holds a
    // code outside the remapped group.
    m.macVal[1] = 0x04;
    m.macDly[1] = 40;
    return m;
}

// Fixture for the builder and one simulated mouse. SendMouseSetting and InitApply only collect
// commands in the link; nothing reaches the simulator's log until RunCommands hands them to the
// device. A test therefore loads a configuration, selects and sends, runs, and then reads Reports.
class MouseLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        mouse = &sim->AddDevice(SimDeviceKind::Mouse);
        device.UseHid(HidOpen(mouse->FeaturePath(), HidAccess::Write));
        // One transmission per command lets tests compare exact report counts. The order test
        // raises this to 2 to cover the repeats.
        link.RepeatCount = 1;

        MacroGroupRecord group;
        group.GrpGuid = Utf8ToDui(kGroup);
        MacroRecord macro;
        macro.MacroGuid = Utf8ToDui(kMacro);
        macro.macData = TwoStepMacro(1);
        group.MacroInfo.push_back(macro);
        groups.push_back(group);
    }
    // Hands what the builder collected to the mouse's link; the writes that failed.
    int RunCommands() { return device.Run(link.TakeCommands()); }

    // Tests call this before sending, since the link builds its tables here. It also sets the
    // library pointer again, so a test that wants no library must clear MacroGroups afterwards.
    void Load(const CMouseConfig& c) {
        link.LoadMouseKeyTables(c, nullptr);
        link.MacroGroups = &groups;
    }
    // Command, sub-command, address and payload of every report the mouse received.
    struct Sent {
        int command;
        int sub;
        int address;
        Bytes payload;
    };
    std::vector<Sent> Reports() const {
        std::vector<Sent> out;
        // A report holds the command in byte 3, the sub-command in byte 5, the address in bytes 6
        // and 7 with the low byte first, and the payload length in byte 8. Cutting the payload at
        // that length drops the padding: with a length of 4, bytes 9 to 12 are kept.
        for (const Bytes& r : sim->SentReports()) {
            out.push_back(
                {r[3], r[5], r[6] | r[7] << 8, Bytes(r.begin() + 9, r.begin() + 9 + r[8])});
        }
        return out;
    }
    std::vector<int> Commands() const {
        std::vector<int> out;
        // Packs both numbers into one value so that a whole sequence compares in one step: command
        // 0x02 with sub-command 3 becomes 0x0203.
        for (const Sent& s : Reports()) out.push_back(s.command << 8 | s.sub);
        return out;
    }
    // The macro stream chunks as the device should receive them for a block sent to a slot.
    static std::vector<Bytes> StreamChunks(const MacroDataBlock& m) {
        Bytes stream;
        // The expected bytes come from the same stream builder the product code uses, so these
        // tests check the remap, the splitting and the addressing, not the stream format itself.
        // EXPECT is needed because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(BuildMacroStream(m, stream));
        std::vector<Bytes> chunks;
        // Chunks are 32 bytes and the last one may be shorter: a 70-byte stream would give 32, 32
        // and 6 bytes.
        for (size_t off = 0; off < stream.size(); off += 32) {
            chunks.emplace_back(stream.begin() + off,
                                stream.begin() + std::min(stream.size(), off + 32));
        }
        return chunks;
    }

    // Declared first so that it is built before the link that talks to it and destroyed after it.
    ScopedSimulator sim;
    RecordingSleeper sleeper;
    SimDevice* mouse = nullptr;
    DeviceLink device{KeyBank::Mouse};  // the mouse's own link
    CMouseDeviceLink link;
    // The link holds the address of this vector, not a copy, so changes a test makes after Load
    // are seen by the next send.
    std::vector<MacroGroupRecord> groups;
};

}  // namespace

// Checks the two outcomes of the lookup. True means the four bytes are final, and that includes
// codes such as 7, 40, 111 and -5, which give a cleared record. False means the code has no fixed
// record, as with 120, which the link turns into a macro.
TEST(MouseKeyRecords, RecordByFunctionCode) {
    const struct {
        int code;
        Bytes record;
    } cases[] = {
        {0, {0, 0, 0, 0}},     {1, {1, 1, 0, 0}},     {3, {1, 2, 0, 0}},     {2, {1, 4, 0, 0}},
        {4, {1, 8, 0, 0}},     {5, {1, 0x10, 0, 0}},  {6, {8, 3, 0, 0}},     {11, {8, 1, 0, 0}},
        {12, {8, 2, 0, 0}},    {10, {6, 3, 0, 0}},    {16, {7, 4, 0, 0}},    {17, {7, 2, 0, 0}},
        {53, {7, 3, 0, 0}},    {20, {7, 1, 0, 0}},    {21, {7, 1, 0, 0}},    {22, {9, 3, 0, 0}},
        {23, {9, 4, 0, 0}},    {26, {9, 4, 3, 0}},    {50, {9, 1, 0, 0}},    {51, {9, 2, 0, 0}},
        {27, {3, 1, 0, 0}},    {28, {3, 2, 0, 0}},    {52, {3, 4, 0, 0}},    {29, {4, 0x23, 2, 0}},
        {30, {4, 0x83, 1, 0}}, {31, {4, 0x8A, 1, 0}}, {32, {4, 0xE9, 0, 0}}, {36, {4, 0xE2, 0, 0}},
        {37, {4, 0xCD, 0, 0}}, {38, {4, 0x92, 1, 0}}, {39, {4, 0xB7, 0, 0}}, {7, {0, 0, 0, 0}},
        {40, {0, 0, 0, 0}},    {111, {0, 0, 0, 0}},   {-5, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Filled with 9 so that an expected zero proves the function wrote that byte.
        std::uint8_t r[4] = {9, 9, 9, 9};
        EXPECT_TRUE(MouseKeyRecordFor(c.code, r)) << c.code;
        EXPECT_EQ(Bytes(r, r + 4), c.record) << c.code;
    }
    for (int code : {100, 101, 102, 103, 110, 120, 500}) {
        // Left unset because the contents are not looked at when the function returns false.
        std::uint8_t r[4];
        EXPECT_FALSE(MouseKeyRecordFor(code, r)) << code;
    }
}

TEST(MouseKeyRecords, ColoursAndMacroCodes) {
    // The top byte stays in place while the first and third of the lower three bytes change
    // places.
    EXPECT_EQ(MouseSwapRedBlue(0xFF112233u), 0xFF332211u);
    MacroDataBlock m;
    m.num = 9;
    const std::uint8_t in[] = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0x04};
    // The mapping is no fixed offset: 0xF1 becomes 0xE8, but 0xF2 becomes 0xEA and 0xF3 becomes
    // 0xE9. 0xF7 and 0x04 come back as they were.
    const std::uint8_t out[] = {0xE8, 0xEA, 0xE9, 0xEB, 0xEC, 0xFE, 0xF7, 0xFD, 0x04};
    for (int i = 0; i < 9; ++i) m.macVal[i] = in[i];
    m.macVal[9] = 0xF1;  // past num: untouched
    MacroDataBlock r = RemapMouseMacroCodes(m);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(r.macVal[i], out[i]) << i;
    EXPECT_EQ(r.macVal[9], 0xF1);
}

TEST_F(MouseLinkTest, ButtonGoesToItsDeviceKey) {
    Load(ThreeButtonMouse());
    const struct {
        int position;
        int address;
        Bytes record;
    } cases[] = {{0, 0, {1, 1, 0, 0}}, {1, 20, {1, 2, 0, 0}}, {2, 8, {4, 0xCD, 0, 0}}};
    for (const auto& c : cases) {
        // The log keeps growing across sends, so it is emptied here to make the count of one below
        // refer to this button.
        sim->ClearLog();
        link.SelectButton(c.position);
        link.SendMouseSetting(kMouseSetKey, 0, 0);
        EXPECT_EQ(RunCommands(), 0);
        auto sent = Reports();
        // ASSERT stops the test before sent[0] is read from an empty vector.
        ASSERT_EQ(sent.size(), 1u) << c.position;
        EXPECT_EQ(sent[0].command, 0x04);
        EXPECT_EQ(sent[0].sub, 0);
        EXPECT_EQ(sent[0].address, c.address) << c.position;
        EXPECT_EQ(sent[0].payload, c.record) << c.position;
    }
}

TEST_F(MouseLinkTest, ButtonsWithoutAValidDeviceKeyAreNeverSent) {
    CMouseConfig c = ThreeButtonMouse();
    // The count is expected to be held at 16, which keeps loops over the buttons inside the
    // sixteen device keys.
    c.KeyNum = 40;             // more than the device table holds
    c.DeviceKeyIndex[1] = 0;   // no device key
    c.DeviceKeyIndex[2] = 17;  // beyond the sixteen keys
    c.DeviceKeyIndex[3] = 16;  // the last key
    Load(c);
    EXPECT_EQ(link.ButtonCount, 16);
    // SendOrder holds zero-based device keys, with -1 for a button that must not be sent. Index 17
    // would be key 16, one past the end, while 16 is key 15 and still valid.
    EXPECT_EQ(link.SendOrder[1], -1);
    EXPECT_EQ(link.SendOrder[2], -1);
    EXPECT_EQ(link.SendOrder[3], 15);

    link.SelectButton(1);
    EXPECT_EQ(link.KeyIndex, -1);
    // With KeyIndex at -1 this collects no command, rather than one for a wrong address.
    link.SendMouseSetting(kMouseSetKey, 0, 0);
    link.SelectButton(13);  // past the feature file's twelve keys
    link.SendMouseSetting(kMouseSetKey, 0, 0);
    RunCommands();
    EXPECT_EQ(sim->SentCount(), 0u);

    // KeysOnly limits InitApply to the button records, so the two valid buttons account for the
    // whole log. Key 15 lands at address 15 * 4 = 60.
    link.KeysOnly = 1;
    link.InitApply();
    EXPECT_EQ(RunCommands(), 0);
    auto sent = Reports();
    ASSERT_EQ(sent.size(), 2u);  // positions 0 and 3
    EXPECT_EQ(sent[0].address, 0);
    EXPECT_EQ(sent[1].address, 60);
}

TEST_F(MouseLinkTest, LibraryMacroSendsRecordThenStream) {
    CMouseConfig c = ThreeButtonMouse();
    MouseKeyRecord& rec = c.KeyMaps[1][L"btn_MouseKey_Click1"];
    // A code of this kind has no fixed record. The link finds the macro by group and macro id,
    // sends a record that refers to it and then sends the macro itself.
    rec.Code = 120;
    rec.GrpGuid = Utf8ToDui(kGroup);
    rec.MacGuid = Utf8ToDui(kMacro);
    Load(c);
    link.SelectButton(1);  // device key 5
    link.SendMouseSetting(kMouseSetKey, 1, 0);
    EXPECT_EQ(RunCommands(), 0);

    auto sent = Reports();
    const auto chunks = StreamChunks(RemapMouseMacroCodes(TwoStepMacro(1)));
    // One key record and then the stream. The record comes first and names the repeat form in byte
    // 1 and the device key in byte 2.
    ASSERT_EQ(sent.size(), 1 + chunks.size());
    EXPECT_EQ(sent[0].command, 0x04);
    EXPECT_EQ(sent[0].address, 20);
    EXPECT_EQ(sent[0].payload, (Bytes{0x0A, 0x01, 0x05, 0x00}));
    for (size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(sent[1 + i].command, 0x08);
        // The stream's sub-command is the device key, 5, not the button's position, 1. The address
        // advances by 32 for each chunk.
        EXPECT_EQ(sent[1 + i].sub, 5);
        EXPECT_EQ(sent[1 + i].address, static_cast<int>(32 * i));
        EXPECT_EQ(sent[1 + i].payload, chunks[i]);
    }

    // the repeat form follows rptType
    const struct {
        std::uint8_t rpt;
        std::uint8_t form;
    } forms[] = {{0, 0}, {1, 1}, {2, 2}, {5, 2}};
    for (const auto& f : forms) {
        // The library is edited in place without another Load, and the button stays selected, so
        // only the repeat type differs between sends. A type of 5 goes out as form 2.
        groups[0].MacroInfo[0].macData.rptType = f.rpt;
        sim->ClearLog();
        link.SendMouseSetting(kMouseSetKey, 1, 0);
        EXPECT_EQ(RunCommands(), 0);
        EXPECT_EQ(Reports()[0].payload[1], f.form) << int(f.rpt);
    }
}

TEST_F(MouseLinkTest, MissingOrEmptyMacroSendsAClearedRecord) {
    const struct {
        const char* what;
        const char* group;
        const char* macro;
        bool emptyMacro;
        bool noLibrary;
    } cases[] = {
        {"unknown group", "00000000-0000-0000-0000-000000000000", kMacro, false, false},
        {"unknown macro", kGroup, "00000000-0000-0000-0000-000000000000", false, false},
        {"no binding", "", "", false, false},
        {"macro without events", kGroup, kMacro, true, false},
        {"no library", kGroup, kMacro, false, true},
    };
    // In all five cases the button must be cleared with a zero record and no stream may follow, so
    // the mouse is not left with a record that refers to a macro it never received.
    for (const auto& c : cases) {
        // a second group holds a macro that must never stand in for the missing one
        MacroGroupRecord other;
        other.GrpGuid = L"AAAAAAAA-0000-0000-0000-000000000000";
        other.MacroInfo.push_back(groups[0].MacroInfo[0]);
        other.MacroInfo[0].MacroGuid = L"BBBBBBBB-0000-0000-0000-000000000000";
        // Put in front so that a lookup falling back to the first entry would pick the wrong
        // group. From here on groups.back() is the original group.
        groups.insert(groups.begin(), other);
        // Set on every pass because the original group lives on through the loop, and the case
        // without events would otherwise leave it empty for the next one.
        groups.back().MacroInfo[0].macData.num = c.emptyMacro ? 0 : 2;

        CMouseConfig cfg = ThreeButtonMouse();
        MouseKeyRecord& rec = cfg.KeyMaps[0][L"btn_MouseKey_Click2"];
        rec.Code = 130;
        rec.GrpGuid = Utf8ToDui(c.group);
        rec.MacGuid = Utf8ToDui(c.macro);
        Load(cfg);
        // This has to come after Load, which sets the pointer.
        if (c.noLibrary) link.MacroGroups = nullptr;
        sim->ClearLog();
        link.SelectButton(2);
        link.SendMouseSetting(kMouseSetKey, 0, 0);
        EXPECT_EQ(RunCommands(), 0) << c.what;
        auto sent = Reports();
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].command, 0x04) << c.what;
        EXPECT_EQ(sent[0].payload, (Bytes{0, 0, 0, 0})) << c.what;
        // Removes the decoy so that groups[0] is the original again when the next pass copies from
        // it.
        groups.erase(groups.begin());
    }
}

TEST_F(MouseLinkTest, FireButtonAddsTheFireValueToEveryDelay) {
    CMouseConfig c = ThreeButtonMouse();
    c.KeyMaps[2][L"btn_MouseKey_Click0"].Code = 102;
    // The fire value belongs to the profile, so it is set on profile 2, the one whose key map
    // holds the fire code and which is sent below.
    c.DpiProfiles[2].firevalue = 25;
    Load(c);
    link.FireFlag = 1;
    link.SelectButton(0);
    link.SendMouseSetting(kMouseSetKey, 2, 0);
    EXPECT_EQ(RunCommands(), 0);

    MacroDataBlock expected = RemapMouseMacroCodes(DefaultMouseBuiltinMacros()[2].macData);
    // The fire value is added to the delay of each event in use: a delay of 30 would go out as 55.
    for (int i = 0; i < expected.num; ++i) expected.macDly[i] += 25;
    auto sent = Reports();
    const auto chunks = StreamChunks(expected);
    ASSERT_EQ(sent.size(), 1 + chunks.size());
    EXPECT_EQ(sent[0].payload, (Bytes{0x0A, 0x01, 0x00, 0x00}));
    for (size_t i = 0; i < chunks.size(); ++i) EXPECT_EQ(sent[1 + i].payload, chunks[i]);
    // The send uses up the flag, so a caller has to set it again before the next fire button.
    EXPECT_EQ(link.FireFlag, 0);
}

TEST_F(MouseLinkTest, BuiltinMacros) {
    CMouseConfig c = ThreeButtonMouse();
    c.KeyMaps[0][L"btn_MouseKey_Click1"].Code = 101;  // double click, remapped
    c.KeyMaps[0][L"btn_MouseKey_Click2"].Code = 104;  // index 1, remapped as well
    Load(c);
    // Codes 101 and 104 both lead to this built-in entry, so the two sends must produce the same
    // stream and differ just in the device key.
    const MacroDataBlock dbl = DefaultMouseBuiltinMacros()[1].macData;

    link.SelectButton(1);
    link.SendMouseSetting(kMouseSetKey, 0, 0);
    EXPECT_EQ(RunCommands(), 0);
    auto sent = Reports();
    // At least two, since just the record and the first chunk are compared here.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].payload, (Bytes{0x0A, 0x00, 0x05, 0x00}));
    EXPECT_EQ(sent[1].payload, StreamChunks(RemapMouseMacroCodes(dbl))[0]);

    sim->ClearLog();
    link.SelectButton(2);
    link.SendMouseSetting(kMouseSetKey, 0, 0);
    EXPECT_EQ(RunCommands(), 0);
    sent = Reports();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].payload, (Bytes{0x0A, 0x00, 0x02, 0x00}));
    EXPECT_EQ(sent[1].sub, 2);
    EXPECT_EQ(sent[1].payload, StreamChunks(RemapMouseMacroCodes(dbl))[0]);

    // a code past the built-in list sends no macro
    link.BuiltinMacros.clear();
    sim->ClearLog();
    link.SendMouseSetting(kMouseSetKey, 0, 0);
    EXPECT_EQ(RunCommands(), 0);
    sent = Reports();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, (Bytes{0, 0, 0, 0}));
}

TEST_F(MouseLinkTest, DpiTableAndColours) {
    CMouseConfig c = ThreeButtonMouse();
    MouseAdvProfile& prof = c.DpiProfiles[1];
    // Every stage starts disabled at gear 2. The lines below then change single stages, which
    // shows that a disabled stage still sends its values: stage 5 is off but goes out with gear
    // 3's 31.
    for (int k = 0; k < 8; ++k) prof.stages[k] = DpiStage{0, 2, 0xFF000000u + k};
    prof.stages[0] = DpiStage{1, 0, 0xFF112233u};  // gear 0 counts as gear 1
    prof.stages[2] = DpiStage{1, 9, 0xFFAABBCCu};  // above the table: the last gear
    prof.stages[5].gear = 3;
    // The selected stage is zero-based here and one-based on the wire, so 2 is sent as 3.
    prof.cruseldpi = 2;
    Load(c);
    link.SendMouseSetting(kMouseSetDpi, 1, 0);
    link.SendMouseSetting(kMouseSetDpiColours, 1, 0);
    EXPECT_EQ(RunCommands(), 0);

    auto sent = Reports();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command, 0x06);
    // mask 0x05, current stage 3, values 7 15 63 15 15 31 15 15, levels 0 1 3 1 1 2 1 1
    const int levels = 0 | 1 << 2 | 3 << 4 | 1 << 6 | 1 << 8 | 2 << 10 | 1 << 12 | 1 << 14;
    EXPECT_EQ(sent[0].payload, (Bytes{0x05,
                                      3,
                                      7,
                                      0,
                                      15,
                                      0,
                                      63,
                                      0,
                                      15,
                                      0,
                                      15,
                                      0,
                                      31,
                                      0,
                                      15,
                                      0,
                                      15,
                                      0,
                                      static_cast<std::uint8_t>(levels & 0xFF),
                                      static_cast<std::uint8_t>(levels >> 8)}));
    EXPECT_EQ(sent[1].command, 0x07);
    // Eight stages with three bytes each. The top byte of the colour is dropped and the rest goes
    // out middle, high, low, so 0xFF112233 becomes 22 11 33.
    ASSERT_EQ(sent[1].payload.size(), 24u);
    EXPECT_EQ(Bytes(sent[1].payload.begin(), sent[1].payload.begin() + 9),
              (Bytes{0x22, 0x11, 0x33, 0x00, 0x00, 0x01, 0xBB, 0xAA, 0xCC}));
}

TEST_F(MouseLinkTest, LightingWithPowerSaving) {
    CMouseConfig c = ThreeButtonMouse();
    c.SavePowerSelect = 1;
    MouseLedMode& sel = c.LedMode(0, 2);  // effect 0x83
    // The selected mode of a profile is kept in its mode 0 entry, whichever mode is selected.
    c.LedMode(0, 0).curselmode = 2;
    sel.brightnessvalue = 2;
    sel.frequencyvalue = 3;
    sel.directionsel = 1;
    sel.colours[0] = {1, 0xFF112233u};
    sel.colours[3] = {1, 0xFF445566u};
    Load(c);
    link.SendMouseSetting(kMouseSetLighting, 0, 0);
    EXPECT_EQ(RunCommands(), 0);

    auto sent = Reports();
    ASSERT_EQ(sent.size(), 2u);
    // Lighting takes two reports. The header holds the effect with bit 0x40 added for power
    // saving, so 0x83 becomes 0xC3, followed by the effect mask with its low byte first.
    EXPECT_EQ(sent[0].command, 0x09);
    EXPECT_EQ(sent[0].address, 0);
    EXPECT_EQ(Bytes(sent[0].payload.begin(), sent[0].payload.begin() + 3),
              (Bytes{0xC3, 0xFF, 0x00}));
    // Effect records are 25 bytes apart and effect 0x83 is number 3, hence 3 * 25 = 75. Byte 3 of
    // the record has a bit for each enabled colour, 0x09 for colours 0 and 3. Colours start at
    // byte 4, so colour 3 sits at 4 + 3 * 3 = 13.
    EXPECT_EQ(sent[1].address, 75);
    EXPECT_EQ(Bytes(sent[1].payload.begin(), sent[1].payload.begin() + 7),
              (Bytes{3, 1, 4, 0x09, 0x22, 0x11, 0x33}));
    EXPECT_EQ(Bytes(sent[1].payload.begin() + 13, sent[1].payload.begin() + 16),
              (Bytes{0x55, 0x44, 0x66}));

    // a selected mode outside the fourteen falls back to mode 0
    c.LedMode(0, 0).curselmode = 40;
    Load(c);
    // Mode 0 has effect 0x81, and power saving is still on, which makes 0xC1. The table is filled
    // by Load, so nothing needs to be sent.
    EXPECT_EQ(link.LedEffect[0], 0xC1);
}

TEST_F(MouseLinkTest, DeviceValues) {
    CMouseConfig c = ThreeButtonMouse();
    // The stamp goes out high byte first, at twice the profile number: profile 1 sends BE EF to
    // address 2. The sleep time is low byte first: 5 minutes are 300 seconds, 0x012C, sent as 2C
    // 01.
    c.ProfileStamps = {0x1111, 0xBEEF, 0x3333, 0x4444};
    c.SleepTime = 5;
    c.PDTime = 10;
    c.StraightLineCorrectEn = 1;
    c.RippleCtrlEn = 1;
    c.ChipIndex = 7;
    c.LODHeight = 1;
    c.DpiProfiles[2].rateusbvalue = 2;
    Load(c);
    link.SendMouseSetting(kMouseSetValues, 1, 1);
    link.SendMouseSetting(kMouseSetValues, 2, 2);
    link.SendMouseSetting(kMouseSetValues, 0, 3);
    link.SendMouseSetting(kMouseSetValues, 0, 4);  // the device takes no power-down time
    link.SendMouseSetting(kMouseSetValues, 0, 5);
    link.SendMouseSetting(kMouseSetValues, 0, 6);
    link.SendMouseSetting(kMouseSetRate, 2, 0);
    link.SendMouseSetting(kMouseSetKnob, 0, 0);
    link.SendMouseSetting(kMouseSetValues, 7, 1);  // no such profile
    RunCommands();

    auto sent = Reports();
    // Nine settings are requested but seven reports arrive: value 4 and the profile that does not
    // exist add nothing.
    ASSERT_EQ(sent.size(), 7u);
    const struct {
        int command;
        int sub;
        int address;
        Bytes payload;
    } expected[] = {{0x02, 1, 2, {0xBE, 0xEF}}, {0x02, 2, 0, {2}}, {0x02, 3, 0, {0x2C, 0x01}},
                    {0x02, 5, 0, {3}},          {0x02, 6, 0, {3}}, {0x03, 0, 0, {2}},
                    {0x05, 0, 0, {5, 1, 0, 0}}};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(sent[i].command, expected[i].command) << i;
        EXPECT_EQ(sent[i].sub, expected[i].sub) << i;
        EXPECT_EQ(sent[i].address, expected[i].address) << i;
        EXPECT_EQ(sent[i].payload, expected[i].payload) << i;
    }
}

// Values from the settings file, the configuration file or an import may be anything: the
// builder's arithmetic never overflows, and the seconds hold at 65535 as the keyboard's do.
TEST_F(MouseLinkTest, HugeValuesStayOnTheWire) {
    CMouseConfig c = ThreeButtonMouse();
    c.SleepTime = 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot
    // be spelled directly.
    c.PDTime = -2147483647 - 1;
    c.RippleCtrlEn = 2147483647;
    c.StraightLineCorrectEn = 2147483647;
    c.SavePowerSelect = 2147483647;
    c.LedMode(0, 0).brightnessvalue = -2147483647 - 1;
    c.DpiProfiles[0].firevalue = 2147483647;
    for (auto& keys : c.KeyMaps) keys[L"btn_MouseKey_Click2"].Code = kMouseCodeFire;
    Load(c);
    link.SendMouseSetting(kMouseSetValues, 0, 3);
    // The request can be read before anything is run. Turning these minutes into seconds in an int
    // would overflow, so the result is held at the highest 16-bit value.
    EXPECT_EQ(link.Request.sleepSeconds, 0xFFFF);
    link.SendMouseSetting(kMouseSetValues, 0, 4);
    EXPECT_EQ(link.Request.powerDownSeconds, 0);  // below 0: none
    link.SendMouseSetting(kMouseSetValues, 0, 5);
    EXPECT_EQ(link.Request.sensorOptions, 3);  // both switches on
    EXPECT_EQ(link.LedBrightness[0], 255);
    link.SelectButton(2);
    link.FireFlag = 1;
    link.SendMouseSetting(kMouseSetKey, 0, 0);
    // Without this check an empty macro would let the loop below pass without comparing anything.
    ASSERT_GT(link.ScratchMacro.num, 0);
    // Adding the largest fire value to a delay must stop at the int maximum, not wrap to a
    // negative delay.
    for (int i = 0; i < link.ScratchMacro.num; ++i)
        EXPECT_EQ(link.ScratchMacro.macDly[i], 2147483647) << i;
    RunCommands();
    auto sent = Reports();
    ASSERT_GE(sent.size(), 2u);
    // Commands leave in the order they were collected, so the sleep time is the first report.
    EXPECT_EQ(sent[0].payload, (Bytes{0xFF, 0xFF}));  // sleep: 65535 seconds on the wire
}

TEST(MouseLinkTables, LiftOffAndRateCodes) {
    const struct {
        int chip;
        int height;
        int previous;
        int code;
    } cases[] = {{6, 0, 9, 0}, {6, 1, 9, 2}, {6, 2, 9, 9}, {7, 0, 9, 2},
                 {7, 1, 9, 3}, {7, 5, 9, 9}, {0, 1, 9, 0}, {3, 0, 9, 0}};
    for (const auto& c : cases) {
        CMouseConfig cfg;
        cfg.ChipIndex = c.chip;
        cfg.LODHeight = c.height;
        CMouseDeviceLink link;
        // A marker that shows when the code is left alone. Chips 6 and 7 keep it for a height they
        // have no code for, as with 6/2 and 7/5, while the other chips listed here set it to 0.
        link.LiftOffCode = c.previous;
        link.LoadMouseKeyTables(cfg, nullptr);
        EXPECT_EQ(link.LiftOffCode, c.code) << c.chip << "/" << c.height;
    }
    CMouseConfig cfg;
    const int options[] = {0, 1, 2, 3, 9};
    // Options 0 to 3 halve the code from 8 down to 1, and an option outside that range falls back
    // to 8.
    const int codes[] = {8, 4, 2, 1, 8};
    for (int i = 0; i < 5; ++i) {
        cfg.DpiProfiles[1].rateusbvalue = options[i];
        CMouseDeviceLink link;
        link.LoadMouseKeyTables(cfg, nullptr);
        EXPECT_EQ(link.RateCode[1], codes[i]) << options[i];
    }
}

// Pins the full sequence of a profile write: current profile, stamp, rate, buttons, DPI values,
// DPI colours, lighting, sleep time, sensor options and lift-off height. Any change to the order
// in InitApply has to be made here as well.
TEST_F(MouseLinkTest, WholeProfileOrderAndRepeats) {
    CMouseConfig c = ThreeButtonMouse();
    c.curporfile = 1;
    Load(c);
    link.RepeatCount = 2;
    link.InitApply();
    RunCommands();

    std::vector<int> expected;
    // A repeated command follows its first copy directly. For the three buttons this gives six key
    // reports, a pair for each.
    auto twice = [&](int cmd, int count = 1) {
        for (int i = 0; i < 2 * count; ++i) expected.push_back(cmd);
    };
    twice(0x0202);
    twice(0x0201);
    twice(0x0300);
    twice(0x0400, 3);
    twice(0x0600);
    twice(0x0700);
    // Lighting repeats as a whole, header and record and then both again, so it cannot go through
    // the helper above.
    for (int i = 0; i < 2; ++i) {
        expected.push_back(0x0900);  // header
        expected.push_back(0x0900);  // record
    }
    twice(0x0203);
    twice(0x0205);
    twice(0x0206);
    EXPECT_EQ(Commands(), expected);
    auto sent = Reports();
    EXPECT_EQ(sent[0].payload, Bytes{1});  // the current profile
    // Six reports come before the buttons and each button takes two, so the three key addresses
    // are found at 6, 8 and 10.
    EXPECT_EQ(sent[6].address, 0);
    EXPECT_EQ(sent[8].address, 20);
    EXPECT_EQ(sent[10].address, 8);
    EXPECT_EQ(mouse->State().slot, 1);
}

TEST_F(MouseLinkTest, ReadsStatusBack) {
    CMouseConfig c = ThreeButtonMouse();
    Load(c);
    const struct {
        const char* what;
        std::uint8_t effect;
        std::uint8_t stage;
        std::uint8_t rate;
        int mode;
        int stageIndex;
        int option;
    } cases[] = {
        {"all reported", 0xC3, 3, 2, 2, 2, 2},
        {"power-saving bit clear", 0x85, 8, 1, 4, 7, 3},
        {"unknown effect, stage and rate", 0x99, 9, 3, -1, -1, -1},
        {"nothing set", 0x00, 0, 0, -1, -1, -1},
    };
    for (const auto& k : cases) {
        mouse->ModifyState([&](SimDeviceState& s) {
            s.lighting[0] = k.effect;
            s.lighting[(k.effect & 0x7F) * 25 + 1] = 2;  // direction
            s.dpiCurrent = k.stage;
            s.rateCode = k.rate;
        });
        link.ReadMouseStatus(device);
        // The search runs the effect map backwards: 0xC3 without its power-saving bit is 0x83,
        // which is mode 2. Stages come back one-based, so 3 is index 2.
        EXPECT_EQ(link.FoundLedMode, k.mode) << k.what;
        if (k.mode >= 0) {
            EXPECT_EQ(link.FoundDirection, 2) << k.what;
        }
        EXPECT_EQ(link.FoundDpiStage, k.stageIndex) << k.what;
        EXPECT_EQ(link.FoundRateOption, k.option) << k.what;
    }

    mouse->FailGets(-1);
    link.ReadMouseStatus(device);
    // A failed read gives the same -1 as a value that has no match, so these fields alone do not
    // tell a caller which of the two happened.
    EXPECT_EQ(link.FoundLedMode, -1);
    EXPECT_EQ(link.FoundDpiStage, -1);
    EXPECT_EQ(link.FoundRateOption, -1);
    mouse->FailGets(0);
}

TEST_F(MouseLinkTest, ReadsOfProfileStampsAndStatus) {
    mouse->ModifyState([](SimDeviceState& s) {
        s.slot = 2;
        s.stamps[0] = 0x1234;
        s.stamps[3] = 0xDEF0;
        s.chipIndex = 6;
    });
    int profile = -1;
    EXPECT_TRUE(ReadMouseProfile(device, profile));
    EXPECT_EQ(profile, 2);
    std::uint16_t stamps[4] = {9, 9, 9, 9};
    EXPECT_TRUE(ReadMouseStamps(device, stamps));
    EXPECT_EQ(stamps[0], 0x1234);
    EXPECT_EQ(stamps[3], 0xDEF0);
    MouseLinkStatus status = ReadMouseLinkStatus(device);
    EXPECT_TRUE(status.answered);
    EXPECT_EQ(status.chipIndex, 6);
    EXPECT_EQ(status.linkState, 1);

    // A slot outside the profiles still counts as a successful read and is reported as profile 0.
    mouse->ModifyState([](SimDeviceState& s) { s.slot = 5; });
    EXPECT_TRUE(ReadMouseProfile(device, profile));
    EXPECT_EQ(profile, 0);

    mouse->FailGets(-1);
    profile = 1;
    EXPECT_FALSE(ReadMouseProfile(device, profile));
    // The two readers treat failure differently: the profile keeps the caller's value, while the
    // stamps are cleared, here from 0x1234 to 0.
    EXPECT_EQ(profile, 1);
    EXPECT_FALSE(ReadMouseStamps(device, stamps));
    EXPECT_EQ(stamps[0], 0);
    EXPECT_EQ(ReadMouseLinkStatus(device).chipIndex, 0);
    mouse->FailGets(0);
}

TEST_F(MouseLinkTest, ImportedConfigurationReachesTheMouse) {
    // The example mouse's files in a folder of their own, and another mouse's export.
    const std::string example =
        std::string(std::getenv("TALQ_SOURCE_DIR") ? std::getenv("TALQ_SOURCE_DIR") : ".") +
        "/res/MouseVorn/TalqM8/Config/";
    // Hides the fixture's device inside this test. RunCommands is a member of the fixture and
    // still uses the real link.
    MouseFolder device;
    for (const char* f : {"DeviceFeature.ini", "MouseConfig.json"}) {
        device.Write(std::string("Config/") + f, *ReadFileBytes(example + f));
    }
    CMouseConfig edited;
    edited.LoadDeviceFeature(device.Folder());
    ASSERT_TRUE(edited.LoadConfigFile(device.Folder()));
    // Two enabled stages and gears 50 to 57 differ clearly from the shipped profile, so the
    // mouse's state shows which configuration was applied.
    for (int k = 0; k < 8; ++k) edited.DpiProfiles[0].stages[k] = DpiStage{k < 2, 50 + k, 0};
    MouseFolder other;
    // Saved to the other folder so that the mouse's own file stays as shipped until the import
    // replaces it.
    ASSERT_TRUE(edited.SaveConfigFile(other.DuiPath("Config/MouseConfig.json")));
    ASSERT_EQ(ExportMouseConfigFile(other.DuiPath("Config/MouseConfig.json"), L"Talq M8 Mouse",
                                    other.DuiPath("m8.Mouse.Config")),
              MouseExportStatus::Exported);
    // The same content under another mouse's name, so the name is what makes the import below
    // refuse it.
    ASSERT_EQ(ExportMouseConfigFile(other.DuiPath("Config/MouseConfig.json"), L"Talq M9 Mouse",
                                    other.DuiPath("m9.Mouse.Config")),
              MouseExportStatus::Exported);

    // Reads the configuration from disk again and applies all of it, as a fresh start would. The
    // state is returned by value, so the first result is not changed by the second run.
    auto applyAndReadDpi = [&]() {
        CMouseConfig config;
        config.LoadDeviceFeature(device.Folder());
        EXPECT_TRUE(config.LoadConfigFile(device.Folder()));
        Load(config);
        sim->ClearLog();
        link.InitApply();
        RunCommands();
        return mouse->State();
    };

    MouseImportResult refused =
        ImportMouseConfigFile(L"Talq M8 Mouse", other.DuiPath("m9.Mouse.Config"),
                              device.DuiPath("Config/MouseConfig.json"));
    EXPECT_EQ(refused.status, MouseImportStatus::Refused);
    EXPECT_EQ(refused.fileMouseName, L"Talq M9 Mouse");
    // Applied after the refusal to prove that the refused import left the file alone: the edited
    // profile would give a mask of 0x03.
    SimDeviceState before = applyAndReadDpi();
    EXPECT_EQ(before.dpiMask, 0x3F);    // the shipped profile: six stages
    EXPECT_EQ(before.dpiValues[0], 3);  // gear 4: 400 DPI

    // The name is given in lower case on purpose: the comparison with the exported name must
    // ignore case.
    ASSERT_TRUE(ImportMouseConfigFile(L"talq m8 mouse", other.DuiPath("m8.Mouse.Config"),
                                      device.DuiPath("Config/MouseConfig.json"))
                    .Imported());
    SimDeviceState after = applyAndReadDpi();
    EXPECT_EQ(after.dpiMask, 0x03);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(after.dpiValues[k], 49 + k) << k;  // gear g sends g - 1
}
