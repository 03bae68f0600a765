// The keyboard command builder, checked in the simulated keyboard's report log.
#include <gtest/gtest.h>
#include <string>

#include "device/BleBridge.h"
#include "device/CommandTable.h"
#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "device/Sleeper.h"
#include "keyboard/KBApplyBuilder.h"
#include "keyboard/KeyNameTable.h"
#include "macro/MacroStore.h"
#include "platform/TextCodec.h"
#include "platform/KeyboardLayout.h"
#include "sim/Simulator.h"
#include "tests/keyboard/KBTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The key maps are indexed by the names of the key buttons, such as btn_KBKey_A.
CDuiString Key(const wchar_t* name) {
    return CDuiString(L"btn_KBKey_") + name;
}

// Expected reports carry no real sequence number, so they are compared with Sent(), which blanks
// that byte, and not with the raw log.
Bytes Report(int command, int sub, int address, const Bytes& payload, int length = -1) {
    return CommandReport(command, sub, address, payload, length);
}

// Fills a short payload with zeros up to the fixed record size; n must not be smaller than the
// payload, or its end would be cut off.
Bytes Padded(Bytes b, size_t n) {
    b.resize(n, 0);
    return b;
}

TEST(KBKeyRecords, ByCode) {
    struct Case {
        int code;
        Bytes record;
    };
    // The first byte is the kind of function and the rest its arguments. Codes like 0x194 are
    // passed on with the low byte first: 0x94, 0x01. For 0x1E0 to 0x1E7 the offset is split in
    // threes, counted from 1: 0x1E5 is offset 5, so 5 / 3 + 1 = 2 and 5 % 3 + 1 = 3. Codes outside
    // the known ranges, negative ones included, give an empty record.
    const Case cases[] = {
        {0x04, {0x02, 0x04, 0, 0}},     {0x00, {0x02, 0x00, 0, 0}},
        {0xFF, {0, 0, 0, 0}},           {0xE0, {0x02, 0xE0, 0, 0}},
        {0xE9, {0x04, 0xE9, 0, 0}},     {0xCD, {0x04, 0xCD, 0, 0}},
        {0xF1, {0x0C, 0x01, 0, 0}},     {0x12D, {0x03, 0x02, 0, 0}},
        {0x12E, {0x03, 0x04, 0, 0}},    {0x12F, {0x04, 0xE2, 0, 0}},
        {0x131, {0x05, 0x81, 0, 0}},    {0x144, {0x0B, 0x81, 0, 0}},
        {0x135, {0x07, 0x04, 0, 0}},    {0x140, {0x07, 0x03, 0x02, 0}},
        {0x141, {0x07, 0x02, 0x01, 0}}, {0x148, {0x07, 0x06, 0x03, 0}},
        {0x138, {0x09, 0x03, 0, 0}},    {0x13A, {0x09, 0x04, 0x01, 0}},
        {0x13E, {0x04, 0x70, 0, 0}},    {0x194, {0x04, 0x94, 0x01, 0}},
        {0x22A, {0x04, 0x2A, 0x02, 0}}, {0x1E0, {0x0D, 1, 1, 0}},
        {0x1E5, {0x0D, 2, 3, 0}},       {0x1E7, {0x0D, 3, 2, 0}},
        {0x1EB, {0x0E, 0x03, 0, 0}},    {0x25B, {0x0A, 0, 29, 0}},
        {0x26F, {0x0A, 0, 29, 0}},      {0x25F, {0, 0, 0, 0}},
        {0x258, {0, 0, 0, 0}},          {600, {0, 0, 0, 0}},
        {11111, {0, 0, 0, 0}},          {-5, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The second argument is the index of the key. It shows up only in the records of 0x25B
        // and 0x26F, where it is the third byte.
        auto r = KeyRecordForCode(c.code, 29);
        EXPECT_EQ(Bytes(r.begin(), r.end()), c.record) << std::hex << c.code;
    }
}

TEST(KBKeyRecords, PointerCodesOfMacrosAreRewritten) {
    MacroDataBlock m;
    // Seven of the codes from 0xF1 to 0xF8 get another value; 0xF7, 0xF9 and ordinary key codes
    // pass through unchanged.
    const std::pair<int, int> cases[] = {{0xF1, 0xE8}, {0xF2, 0xEA}, {0xF3, 0xE9}, {0xF4, 0xEB},
                                         {0xF5, 0xEC}, {0xF6, 0xFE}, {0xF8, 0xFD}, {0xF7, 0xF7},
                                         {0x04, 0x04}, {0xF9, 0xF9}};
    m.num = std::size(cases);
    for (size_t i = 0; i < std::size(cases); ++i) m.macVal[i] = cases[i].first;
    m.macVal[m.num] = 0xF1;  // beyond num: unchanged
    MacroDataBlock out = CKBApplyBuilder::RemapMacroCodes(m);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(out.macVal[i], cases[i].second) << i;
    EXPECT_EQ(out.macVal[m.num], 0xF1);
    EXPECT_EQ(m.macVal[0], 0xF1);  // the caller's block is untouched
}

class KBBuilder : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulated keyboard must exist before the link can be opened on its path. Later tests
        // read what arrives there from the simulator's log.
        device = &sim->AddDevice(SimDeviceKind::Keyboard);
        link.UseHid(HidOpen(device->FeaturePath(), HidAccess::Write));

        // Each entry is row_column=key code. Only A (code 4, row 3, column 5) and B (code 5, row
        // 0, column 0) get a position, so other keys such as C cannot be sent in these tests.
        folder.Write("KBconfig.ini", "[KBconfig]\n3_5=4\n0_0=5\n");
        // The two knob keys have the consecutive numbers 672 and 673, and the tests find them at
        // addresses 0 and 4. Their codes are 233 = 0xE9 and 234 = 0xEA.
        folder.Write("ExtKeys.json", R"({"ExtKeys": [
            {"name": "btn_KB_Scr_Up0", "number": 672, "map": 233},
            {"name": "btn_KB_Scr_Dn0", "number": 673, "map": 234}]})");
        // The values are 0x81, 0x82 and 0x84. Mode 2 has no entry on purpose, so the mask of
        // available modes has a gap.
        folder.Write("DeviceFeature.ini", "[LEDMAP]\nLED0_MAP=129\nLED1_MAP=130\nLED3_MAP=132\n");
        kb.LoadDeviceFeature(folder.Folder());
        kb.LoadMatrixIni(folder.Folder());
        // The template has to be filled before the slots are copied from it, and the positions are
        // set last because they are written into the copied maps.
        kb.InitKeyTemplate();
        for (auto& m : kb.slotKeyMaps) m = kb.KBKeyTemplate;
        kb.RefreshMatrixPositions(0);
        kb.macroStore = &store;
        SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
        names.BuildKeyNameTable();
    }
    // The layout is global, so it is reset here to keep it from reaching the tests that run next.
    void TearDown() override { SetCurrentKeyboardLayout(nullptr); }

    // Hands what the builder collected to the keyboard's link; the writes that failed.
    int RunCommands() { return link.Run(builder.TakeCommands()); }

    // Reports with the sequence number blanked, for comparison with Report().
    std::vector<Bytes> Sent() const {
        std::vector<Bytes> out = sim->SentReports();
        for (auto& r : out) r[4] = 0;
        return out;
    }

    // A macro group with one macro: press and release of the left button.
    void AddMacro(int rptType) {
        MacroGroupRecord g;
        g.GrpGuid = L"G-1";
        MacroRecord m;
        m.MacroGuid = L"M-1";
        m.macData.rptType = static_cast<std::uint8_t>(rptType);
        m.macData.macRpt = 2;
        m.macData.num = 2;
        // Both events use pointer code 0xF1, which must be rewritten before it is sent. The states
        // 1 and 2 are press and release; in the stream the release differs by 0x80 in its second
        // byte.
        m.macData.macVal[0] = m.macData.macVal[1] = 0xF1;
        m.macData.macSta[0] = 1;
        m.macData.macSta[1] = 2;
        g.MacroInfo.push_back(m);
        // Adds to the library, so a test that calls this in a loop must clear the groups first.
        store.groups.push_back(g);
    }
    // The stream of AddMacro's macro after the left button became 0xE8.
    static Bytes MacroStreamReport(int slot) {
        return Report(0x08, slot, 0, {0x02, 0x00, 0x04, 0x00, 0xE8, 0x00, 0xE8, 0x80});
    }

    // Members are built in this order and destroyed in reverse: the simulator comes first and
    // outlives the link that has a handle on its keyboard, and the temporary folder comes before
    // the store that is built on its path.
    ScopedSimulator sim;
    RecordingSleeper sleeper;
    SimDevice* device = nullptr;
    DeviceLink link{KeyBank::Keyboard};
    KBFolder folder;
    TempDir tmp;
    CMacroStore store{tmp.path()};
    CKBConfig kb;
    KeyNameTable names;
    CKBApplyBuilder builder;
};

TEST_F(KBBuilder, SingleKeyOnEachLayer) {
    kb.slotKeyMaps[0].at(Key(L"A")).KBKey = 0xE9;
    kb.slotKeyMaps[0].at(Key(L"A")).FnKey = 0x13A;
    builder.keyName = Key(L"A");
    struct Case {
        int fnEn;
        Bytes report;
    };
    // The index is 3 x 8 + 5 = 29 and each key takes 4 bytes, so the address is 116. On the Fn
    // layer the builder counts 160 further, to 189, but the report keeps address 116 and names the
    // layer in its second field.
    const Case cases[] = {
        {0, Report(0x04, 0, 29 * 4, {0x04, 0xE9, 0x00, 0x00})},  // row 3, column 5: index 29
        {1, Report(0x04, 1, 29 * 4, {0x09, 0x04, 0x01, 0x00})},  // index 189 on the Fn layer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fnEn);
        sim->ClearLog();
        kb.FnEn = c.fnEn;
        // The profile is loaded after FnEn is set, since the builder works with what it takes over
        // at this point.
        builder.LoadProfile(kb, &store);
        EXPECT_EQ(builder.CurrentKeyIndex(), 29 + 160 * c.fnEn);
        builder.BuildKeyboardCommand(4, 0, 0);
        EXPECT_EQ(RunCommands(), 0);
        EXPECT_EQ(Sent(), std::vector<Bytes>{c.report});
    }
    // One command was sent in each of the two rounds, and each is followed by a pause of 50 ms.
    EXPECT_EQ(sleeper.Pauses(), std::vector<int>(2, 50));
}

TEST_F(KBBuilder, KeysThatAreNotSent) {
    struct Case {
        const char* what;
        const wchar_t* key;
        int type, slot;
    };
    // Each case is wrong in one respect only. The value 2 passed below is a valid selector for
    // type 2, so the fifth slot is what stops that command; likewise key A has a position, so the
    // knob command fails because of the kind of key.
    const Case cases[] = {
        {"no matrix position", L"btn_KBKey_C", 4, 0},
        {"no such key", L"btn_KBKey_Nope", 4, 0},
        {"slot without key tables", L"btn_KBKey_A", 4, 2},
        {"a knob command for an ordinary key", L"btn_KBKey_A", 5, 0},
        {"an unknown type", L"btn_KBKey_A", 7, 0},
        {"device values of a fifth slot", L"btn_KBKey_A", 2, 4},
        {"lighting of a fourth profile", L"btn_KBKey_A", 9, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        builder.keyName = c.key;
        builder.LoadProfile(kb, &store);
        builder.BuildKeyboardCommand(c.type, c.slot, 2);
        // The result is of no interest here: nothing may be collected, so nothing may reach the
        // keyboard.
        RunCommands();
        EXPECT_EQ(sim->SentCount(), 0u);
    }
}

TEST_F(KBBuilder, KnobKeys) {
    kb.slotKeyMaps[0].at(L"btn_KB_Scr_Dn0").KBKey = 0xEA;
    kb.slotKeyMaps[0].at(L"btn_KB_Scr_Dn0").FnKey = 0x140;
    kb.slotKeyMaps[0].at(L"btn_KB_Scr_Up0").KBKey = 11111;  // never set by a file
    struct Case {
        const wchar_t* key;
        int fnEn;
        Bytes report;
    };
    // The second knob key has index 1 and so address 4 on either layer. A key that was never set
    // still sends a report, with an empty record, which clears the function in the keyboard.
    const Case cases[] = {
        {L"btn_KB_Scr_Dn0", 0, Report(0x05, 0, 4, {0x04, 0xEA, 0x00, 0x00})},
        {L"btn_KB_Scr_Dn0", 1, Report(0x05, 1, 4, {0x07, 0x03, 0x02, 0x00})},
        {L"btn_KB_Scr_Up0", 0, Report(0x05, 0, 0, {0x00, 0x00, 0x00, 0x00})},
    };
    AddMacro(0);  // an unset knob key must not pick up the library's first macro
    for (const auto& c : cases) {
        SCOPED_TRACE(DuiToUtf8(c.key) + " Fn " + std::to_string(c.fnEn));
        sim->ClearLog();
        kb.FnEn = c.fnEn;
        builder.keyName = c.key;
        builder.LoadProfile(kb, &store);
        builder.BuildKeyboardCommand(5, 0, 0);
        EXPECT_EQ(RunCommands(), 0);
        EXPECT_EQ(Sent(), std::vector<Bytes>{c.report});
    }
}

TEST_F(KBBuilder, MacroKeySendsRecordThenStream) {
    AddMacro(2);
    KBKeyRecord& a = kb.slotKeyMaps[0].at(Key(L"A"));
    // Code 700 marks a key bound to a macro; the two identifiers find it in the library, and
    // MemMacId is the place in the keyboard where the macro is stored.
    a.KBKey = 700;
    a.grpGuid = L"G-1";
    a.macGuid = L"M-1";
    a.MemMacId = 3;
    builder.keyName = Key(L"A");
    builder.LoadProfile(kb, &store);
    builder.BuildKeyboardCommand(4, 0, 0);
    EXPECT_EQ(RunCommands(), 0);
    // The record holds the kind 0x0A, the repeat form 2 and the place 3. The stream that follows
    // goes to the same place 3, so the two must agree.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Report(0x04, 0, 116, {0x0A, 0x02, 0x03, 0x00}),
                                          MacroStreamReport(3)}));
    EXPECT_EQ(store.groups[0].MacroInfo[0].macData.macVal[0], 0xF1);  // library untouched
}

TEST_F(KBBuilder, MacroRepeatForms) {
    struct Case {
        int rptType;
        int m;
    };
    // Repeat types 0 and 1 are passed on as they are, and the unknown type 7 is treated like 2.
    for (const auto& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{7, 2}}) {
        SCOPED_TRACE(c.rptType);
        store.groups.clear();
        AddMacro(c.rptType);
        KBKeyRecord& a = kb.slotKeyMaps[0].at(Key(L"A"));
        a.KBKey = 700;
        a.grpGuid = L"G-1";
        a.macGuid = L"M-1";
        builder.keyName = Key(L"A");
        builder.LoadProfile(kb, &store);
        // With the last argument true only the record is encoded into the request. A return of 1
        // here does not mean that a command was collected.
        EXPECT_EQ(builder.EncodeKeyAction(700, 0, true), 1);
        const DeviceRequest& request = builder.Request();
        EXPECT_EQ(Bytes(request.keyRecord, request.keyRecord + 4),
                  (Bytes{0x0A, static_cast<std::uint8_t>(c.m), 0x00, 0x00}));
        EXPECT_TRUE(builder.TakeCommands().empty());  // record only: no command
    }
    EXPECT_EQ(sim->SentCount(), 0u);  // record only: nothing sent
}

// A key whose macro left the library sends no function, never another macro of the library:
// neither in a single apply nor in a full push.
TEST_F(KBBuilder, MacroNoLongerInTheLibrarySendsNoFunction) {
    AddMacro(0);
    const struct {
        const char* name;
        const wchar_t* group;
        const wchar_t* macro;
    } cases[] = {{"unknown group", L"G-gone", L"M-1"},
                 {"unknown macro of a known group", L"G-1", L"M-gone"},
                 {"no binding", L"", L""}};
    const Bytes cleared = Report(0x04, 0, 116, {0, 0, 0, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->ClearLog();
        KBKeyRecord& a = kb.slotKeyMaps[0].at(Key(L"A"));
        a.KBKey = 700;
        a.grpGuid = c.group;
        a.macGuid = c.macro;
        // The place in the keyboard from the earlier binding is still set. It must not find its
        // way into the record, which has to be all zeros.
        a.MemMacId = 2;
        builder.keyName = Key(L"A");
        builder.LoadProfile(kb, &store);
        builder.BuildKeyboardCommand(4, 0, 0);
        EXPECT_EQ(RunCommands(), 0);
        EXPECT_EQ(Sent(), std::vector<Bytes>{cleared});
    }
}

TEST_F(KBBuilder, MacroWithoutEventsOrLibrary) {
    KBKeyRecord& a = kb.slotKeyMaps[0].at(Key(L"A"));
    a.KBKey = 700;
    builder.keyName = Key(L"A");
    // The key has a macro code but there is nothing to look it up in. The second half of the test
    // then has a library, but no binding in the key and no events in its macro; both send a
    // cleared record.
    builder.LoadProfile(kb, &store);  // empty library
    builder.BuildKeyboardCommand(4, 0, 0);
    AddMacro(0);
    store.groups[0].MacroInfo[0].macData.num = 0;
    builder.LoadProfile(kb, &store);
    builder.BuildKeyboardCommand(4, 0, 0);
    // Commands collect in the builder until they are taken, so one run sends the results of both
    // builds in their order.
    EXPECT_EQ(RunCommands(), 0);
    const Bytes cleared = Report(0x04, 0, 116, {0, 0, 0, 0});
    EXPECT_EQ(Sent(), (std::vector<Bytes>{cleared, cleared}));
}

TEST_F(KBBuilder, BuiltInMacroCodes) {
    kb.slotKeyMaps[0].at(Key(L"A")).KBKey = 0x25B;
    builder.keyName = Key(L"A");
    builder.LoadProfile(kb, &store);
    builder.BuildKeyboardCommand(4, 0, 0);  // no built-in macros: the record alone
    AddMacro(0);
    builder.builtInMacros = store.groups[0].MacroInfo;
    builder.BuildKeyboardCommand(4, 0, 0);
    RunCommands();
    // The key itself names no macro place, so the index of the key, 29, serves as one. The stream
    // uses the same number, and it is sent only once there is a list of built-in macros.
    const Bytes record = Report(0x04, 0, 116, {0x0A, 0x00, 29, 0x00});
    EXPECT_EQ(Sent(), (std::vector<Bytes>{record, record, MacroStreamReport(29)}));
}

TEST_F(KBBuilder, Lighting) {
    // Each profile has an array of modes, and the selected mode is noted in its first element,
    // whichever mode that is.
    KBLedMode* led = kb.LightingOf(1);
    led[0].curselmode = 3;
    KBLedMode& mode = led[3];
    mode.brightnessvalue = 2;
    mode.frequencyvalue = 3;
    mode.directionsel = 1;
    mode.colours[0] = {1, 0xFF112233u};  // alpha, red, green, blue
    mode.colours[2] = {1, 0x00ABCDEFu};
    mode.colours[5] = {0, 0x00000001u};
    kb.curporfile = 1;
    builder.LoadProfile(kb, &store);
    builder.BuildKeyboardCommand(9, 1, 0);
    EXPECT_EQ(RunCommands(), 0);
    // One bit for each mode with an entry in LEDMAP: modes 0, 1 and 3 give 1 + 2 + 8 = 0x0B.
    const std::uint16_t mask = 0x0001 | 0x0002 | 0x0008;
    // The brightness 2 is sent as 4. The 0x05 has bits 0 and 2 set for the enabled colours. After
    // it come seven colours of three bytes in the order green, red, blue; colour 5 is disabled,
    // but its value is sent all the same.
    Bytes record = {3,    1,    4, 0x05, 0x22, 0x11, 0x33, 0, 0,    0,    0xCD,
                    0xAB, 0xEF, 0, 0,    0,    0,    0,    0, 0x00, 0x00, 0x01};
    // Records are 25 bytes long. The header fills the first, and the record of mode 3 starts at 4
    // x 25 = 100.
    EXPECT_EQ(Sent(),
              (std::vector<Bytes>{Report(0x09, 0, 0, Padded({0x84, mask & 0xFF, mask >> 8}, 25)),
                                  Report(0x09, 0, 4 * 25, Padded(record, 25))}));

    // As the single-colour mode B, only its chosen colour is enabled.
    sim->ClearLog();
    kb.singleModeB = 3;
    kb.singleColourB = 5;
    builder.LoadProfile(kb, &store);
    EXPECT_EQ(builder.Lighting(1).colourMask, 1 << 5);
    kb.LedEffectMap[3] = 0x85;  // not a single-colour effect: the stored flags count
    builder.LoadProfile(kb, &store);
    EXPECT_EQ(builder.Lighting(1).colourMask, 0x05);
}

TEST_F(KBBuilder, LightingValuesAsTheKeyboardCountsThem) {
    struct Case {
        std::uint32_t colour;  // 0xAARRGGBB
        Bytes wire;            // green, red, blue
        int brightnessValue, brightness;
    };
    // The top byte of the colour plays no part: 0xFF and 0x00 both vanish. Brightness runs the
    // other way round in the keyboard and is sent as 6 minus the stored value, so 0 becomes 6 and
    // 5 becomes 1.
    const Case cases[] = {
        {0xFF112233u, {0x22, 0x11, 0x33}, 2, 4},
        {0x00FF0000u, {0x00, 0xFF, 0x00}, 1, 5},
        {0x0000FF00u, {0xFF, 0x00, 0x00}, 5, 1},
        {0x000000FFu, {0x00, 0x00, 0xFF}, 0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        // Index 6 is the last of the seven colours, so the test also covers the end of the array.
        kb.LightingOf(0)[0].colours[6] = {1, c.colour};
        kb.LightingOf(0)[0].brightnessvalue = c.brightnessValue;
        builder.LoadProfile(kb, &store);
        std::uint8_t wire[3];
        PutWireColour(wire, builder.Lighting(0).colours[6]);
        EXPECT_EQ(Bytes(wire, wire + 3), c.wire);
        EXPECT_EQ(builder.Lighting(0).brightness, c.brightness);
    }
}

TEST_F(KBBuilder, DeviceValues) {
    kb.SleepTime = 10;
    kb.storedStamps = {0x1111, 0x1234, 0x3333, 0x4444};
    builder.LoadProfile(kb, &store);
    builder.powerDownMinutes = 30;
    // For type 2 the last argument picks the value: 1 the stamp of a slot, 2 the current slot, 3
    // the sleep time. The middle one is the slot.
    builder.BuildKeyboardCommand(2, 1, 1);
    builder.BuildKeyboardCommand(2, 3, 1);
    builder.BuildKeyboardCommand(2, 1, 2);
    builder.BuildKeyboardCommand(2, 0, 3);
    builder.BuildKeyboardCommand(2, 0, 4);  // the power-down time has no command
    kb.SleepTime = 5000;                    // more seconds than 16 bits hold
    // The builder keeps its own copy of the sleep time, so the profile is loaded again after the
    // change.
    builder.LoadProfile(kb, &store);
    builder.BuildKeyboardCommand(2, 0, 3);
    RunCommands();
    // Stamps take two bytes a slot with the high byte first, so slot 1 goes to address 2 and slot
    // 3 to address 6. The sleep time is in seconds with the low byte first: 10 x 60 = 600 = 0x0258
    // gives 0x58, 0x02. 5000 x 60 = 300000 does not fit and is held at 0xFFFF instead of wrapping
    // round.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{
                          Report(0x02, 1, 2, {0x12, 0x34}), Report(0x02, 1, 6, {0x44, 0x44}),
                          Report(0x02, 2, 0, {0x01}), Report(0x02, 3, 0, {0x58, 0x02}),
                          Report(0x02, 3, 0, {0xFF, 0xFF})}));
}

class KBPush : public KBBuilder {
protected:
    void SetUp() override {
        KBBuilder::SetUp();
        // Replaces the small configuration of the base class with a complete keyboard, so nearly
        // the whole matrix has keys. The store, sleep time and stamps are set afterwards so that
        // loading cannot replace them.
        LoadKeyboard(kb, ExampleKeyboardFolder());
        kb.macroStore = &store;
        kb.SleepTime = 10;
        kb.storedStamps = {1, 2, 3, 4};
    }
    // Byte 3 of a report is its command, which is enough to compare the order of a long push.
    std::vector<int> Commands() const {
        std::vector<int> out;
        for (const auto& r : sim->SentReports()) out.push_back(r[3]);
        return out;
    }
};

TEST_F(KBPush, FullProfileInOrderWithRepeats) {
    AddMacro(1);
    KBKeyRecord& a = kb.slotKeyMaps[0].at(Key(L"A"));
    a.KBKey = 700;
    a.grpGuid = L"G-1";
    a.macGuid = L"M-1";
    a.MemMacId = 5;
    // The settings, knob, key and lighting commands are each sent three times; the macro stream is
    // the exception and goes out once.
    builder.repeatCount = 3;
    builder.LoadKeyMaps(kb, &store, names);
    builder.InitApply();
    EXPECT_EQ(RunCommands(), 0);

    std::vector<int> expected;
    auto add = [&](int command, int times) { expected.insert(expected.end(), times, command); };
    add(0x02, 6);                              // current slot, then its stamp
    add(0x05, 8 * 3);                          // four Fn-layer knob keys, four normal ones
    // Two layers of 160 keys make 320, and with 8 keys in a report that is 40 reports.
    add(0x04, 40 * 3);                         // 320 keys in runs of eight
    add(0x08, 1);                              // the bound macro, once
    for (int i = 0; i < 3; ++i) add(0x09, 2);  // lighting header and record
    add(0x02, 3);                              // sleep time
    EXPECT_EQ(Commands(), expected);
    // The push has 6 + 24 + 120 + 1 + 6 + 3 = 160 reports, so the recorded pauses add up to 8000
    // ms.
    EXPECT_EQ(sleeper.TotalMs(), static_cast<long long>(expected.size()) * 50);

    std::vector<Bytes> sent = Sent();
    EXPECT_EQ(sent[0], Report(0x02, 2, 0, {0x00}));
    EXPECT_EQ(sent[3], Report(0x02, 1, 0, {0x00, 0x01}));
    // Fn-layer knob: up is brightness up; normal layer: up is volume up.
    EXPECT_EQ(sent[6], Report(0x05, 1, 0, {0x07, 0x03, 0x01, 0x00}));
    // The four Fn-layer knob keys take 4 x 3 = 12 reports, so the normal layer starts 12 further
    // on.
    EXPECT_EQ(sent[6 + 12], Report(0x05, 0, 0, {0x04, 0xE9, 0x00, 0x00}));
    // First run: Esc, F1..F7 on the normal layer.
    const size_t run0 = 6 + 24;
    EXPECT_EQ(sent[run0], Report(0x04, 0, 0, {0x02, 0x29, 0, 0, 0x02, 0x3A, 0, 0, 0x02, 0x3B, 0, 0,
                                              0x02, 0x3C, 0, 0, 0x02, 0x3D, 0, 0, 0x02, 0x3E, 0, 0,
                                              0x02, 0x3F, 0, 0, 0x02, 0x40, 0, 0}));
    // The repeats of a run follow each other directly, so run n starts at run0 + 3 x n; the Fn
    // layer below relies on this.
    EXPECT_EQ(sent[run0 + 1], sent[run0]);
    // Run 20 starts the Fn layer: Esc has no Fn function, F1 is "my computer".
    Bytes fnRun = sent[run0 + 20 * 3];
    // These six bytes are the command, the blanked sequence number, the layer, two address bytes
    // and the length: 8 keys of 4 bytes are 32. The records start at byte 9.
    EXPECT_EQ(Bytes(fnRun.begin() + 3, fnRun.begin() + 9), (Bytes{0x04, 0, 1, 0, 0, 32}));
    EXPECT_EQ(Bytes(fnRun.begin() + 9, fnRun.begin() + 17),
              (Bytes{0x02, 0, 0, 0, 0x04, 0x94, 0x01, 0}));
    // A's record carries the macro slot and repeat form; its stream follows the keys.
    const size_t macro = run0 + 120;
    // The 40 key runs with their repeats take 120 reports. One macro and six lighting reports
    // follow, so the sleep time is found 7 further on.
    EXPECT_EQ(sent[macro], MacroStreamReport(5));
    EXPECT_EQ(sent[macro + 7], Report(0x02, 3, 0, {0x58, 0x02}));
    EXPECT_EQ(builder.MacroKeys().size(), 1u);
}

TEST_F(KBPush, KeysAndMacrosOnly) {
    builder.keysAndMacrosOnly = 1;
    builder.repeatCount = 1;
    builder.LoadKeyMaps(kb, &store, names);
    builder.InitApply();
    EXPECT_EQ(RunCommands(), 0);
    // No macro is bound here, so only knob keys and key runs remain; the slot, stamp, lighting and
    // sleep commands are left out.
    std::vector<int> expected(8, 0x05);
    expected.insert(expected.end(), 40, 0x04);
    EXPECT_EQ(Commands(), expected);
}

TEST_F(KBPush, PushOfASlotWithoutTablesSendsNothing) {
    // Slot 2 has no key tables. Nothing at all is collected, not even the command that would make
    // it the current slot.
    kb.curporfile = 2;
    builder.LoadKeyMaps(kb, &store, names);
    builder.InitApply();
    EXPECT_TRUE(builder.TakeCommands().empty());
    EXPECT_EQ(sim->SentCount(), 0u);
}

TEST_F(KBPush, BluetoothLinkDropsMacroBindingsInTheModel) {
    AddMacro(0);
    // A reference into the model: the checks below see what LoadKeyMaps changed in kb itself, not
    // in a copy. Only the Fn layer holds a macro, so the normal layer must keep its code.
    KBKeyRecord& b = kb.slotKeyMaps[1].at(Key(L"F1"));
    b.FnKey = 700;
    b.FnGrpGuid = L"G-1";
    b.FnMacGuid = L"M-1";
    b.FnMemMacId = 4;
    b.FnText = L"M:macro";
    b.KBKey = 0x05;
    builder.overBle = true;
    builder.LoadKeyMaps(kb, &store, names);
    builder.overBle = false;
    EXPECT_EQ(b.FnKey, 0);  // the template's Fn-layer code
    EXPECT_TRUE(b.FnGrpGuid.IsEmpty());
    EXPECT_TRUE(b.FnMacGuid.IsEmpty());
    EXPECT_EQ(b.FnMemMacId, 0);
    EXPECT_EQ(b.FnText, CDuiString(L"Unknown Key"));
    EXPECT_EQ(b.KBKey, 0x05);  // the normal layer was no macro
    // F1 stands at row 0, column 1, and the Fn layer begins 160 further on, which gives 161.
    const int f1 = 0 * 8 + 1 + 160;
    EXPECT_EQ(builder.Tables(1).codes[f1], 0);
}

TEST_F(KBPush, ReloadTakesTheModelAsItIs) {
    kb.slotKeyMaps[0].at(Key(L"Esc")).KBKey = 0x05;
    builder.LoadKeyMaps(kb, &store, names);
    // Both a key and the selected lighting mode change after the first load. Reloading takes over
    // the key alone; the default code of Esc, 0x29, and the lighting stay as first loaded.
    kb.slotKeyMaps[0].at(Key(L"Esc")).KBKey = 0x06;
    kb.LightingOf(0)[0].curselmode = 4;
    const auto before = builder.Lighting(0).effect;
    builder.ReloadKeyMaps(kb);
    EXPECT_EQ(builder.Tables(0).codes[0], 0x06);
    EXPECT_EQ(builder.Tables(0).defaults[0], 0x29);
    EXPECT_EQ(builder.Lighting(0).effect, before);
}

}  // namespace

namespace {

TEST_F(KBBuilder, AdoptingTheKeyboardsLighting) {
    // LEDMAP of the fixture: mode 0 0x81, mode 1 0x82, mode 3 0x84.
    builder.LoadProfile(kb, &store);
    struct Case {
        const char* what;
        bool ok;
        int effect, bits;
        int mode;
        std::vector<int> enabled;  // colours of mode 3 afterwards
    };
    // The cases run on one model and build on each other. 0x8A has bits 7, 3 and 1 set; there are
    // seven colours, so bit 7 is no colour and 3 is the highest. The next case moves the choice to
    // colour 0, and the ones after it must leave it there. A result of -1 means that no mode was
    // taken over.
    const Case cases[] = {
        {"a plain mode", true, 0x82, 0x00, 1, {}},
        {"an unknown effect takes nothing", true, 0x99, 0x7F, -1, {}},
        {"a single-colour mode takes the highest bit", true, 0x84, 0x8A, 3, {3}},
        {"again with one bit", true, 0x84, 0x01, 3, {0}},
        {"no colour reported keeps the colour", true, 0x84, 0x80, 3, {0}},
        {"an empty slot's header takes nothing", true, 0x00, 0x00, -1, {0}},
        {"a failed read takes nothing", false, 0x82, 0, -1, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int mode = builder.AdoptDeviceLighting(kb, c.ok, static_cast<std::uint8_t>(c.effect),
                                               static_cast<std::uint8_t>(c.bits));
        EXPECT_EQ(mode, c.mode);
        if (mode >= 0) {
            EXPECT_EQ(kb.SelectedMode(0), mode);
        }
        std::vector<int> enabled;
        for (int i = 0; i < 7; ++i)
            if (kb.LightingOf(0)[3].colours[i].enabled) enabled.push_back(i);
        EXPECT_EQ(enabled, c.enabled);
    }
}

}  // namespace

namespace {

TEST_F(KBPush, OverBluetoothOnlyTheKeysAndMacrosFormSendsMacros) {
    AddMacro(0);
    KBKeyRecord& a = kb.slotKeyMaps[0].at(Key(L"A"));
    a.KBKey = 700;
    a.grpGuid = L"G-1";
    a.macGuid = L"M-1";
    builder.repeatCount = 1;
    // The tables are built with overBle still false, so the binding survives; loading with it set
    // would already have removed the macro. What is tested is that sending itself also makes the
    // distinction.
    builder.LoadKeyMaps(kb, &store, names);  // tables built while the cable was linked
    auto bridge = std::make_shared<SimBleBridge>();
    link.SetBridge(bridge);
    link.UseBle(true);
    builder.overBle = true;
    builder.InitApply();
    EXPECT_EQ(RunCommands(), 0);
    // The bridge keeps its texts across both pushes, so the first count has to be subtracted to
    // get the second push alone.
    const size_t fullTexts = bridge->Texts().size();
    builder.keysAndMacrosOnly = 1;
    builder.InitApply();
    EXPECT_EQ(RunCommands(), 0);
    const size_t keysTexts = bridge->Texts().size() - fullTexts;
    bridge->status = 0x1234;
    DeviceRequest status;
    status.opcode = kOpBleStatus;
    // A status request returns the bridge's status as the result of Write, and is sent after both
    // counts were taken.
    EXPECT_EQ(link.Write(status), 0x1234);
    link.UseBle(false);
    EXPECT_EQ(sim->SentCount(), 0u);            // nothing went over the cable
    // The full form has slot and stamp, 8 knob keys, 40 key runs, 2 lighting commands and the
    // sleep time, 53 in all. The keys-only form has 8 + 40 and the macro, 49.
    EXPECT_EQ(fullTexts, 2u + 8 + 40 + 2 + 1);  // no macro in the full form
    EXPECT_EQ(keysTexts, 8u + 40 + 1);          // the macro in the keys-only form
}

}  // namespace

TEST_F(KBPush, AMacroNoLongerInTheLibraryIsNotPushed) {
    AddMacro(0);
    KBKeyRecord& a = kb.slotKeyMaps[0].at(Key(L"A"));
    a.KBKey = 700;
    a.grpGuid = L"G-1";
    // The group exists but the macro does not, and a place in the keyboard is still noted. Neither
    // may lead to a stream or to a macro record.
    a.macGuid = L"M-gone";
    a.MemMacId = 5;
    builder.repeatCount = 1;
    builder.LoadKeyMaps(kb, &store, names);
    builder.InitApply();
    RunCommands();
    for (const Bytes& r : Sent()) EXPECT_NE(r[3], 0x08) << "a macro stream was sent";
    // A's record (index row x 8 + column) is no function.
    const std::string pos = DuiToUtf8(a.matrixPos);
    // The position is text such as "3_5". std::stoi stops at the underscore, so the first call
    // reads the row and the second, starting behind it, the column.
    const int index = std::stoi(pos) * 8 + std::stoi(pos.substr(pos.find('_') + 1));
    const SimDeviceState s = device->State();
    // Checks the keyboard's own memory after the whole push instead of single reports: bank 0 is
    // the normal layer, with 4 bytes for each key.
    EXPECT_EQ(Bytes(s.keyBanks[0].begin() + index * 4, s.keyBanks[0].begin() + index * 4 + 4),
              (Bytes{0, 0, 0, 0}));
}
