// Recording keys into a macro, the device-memory budget and the step texts.
#include "macro/KeyCodes.h"
#include "tests/macro/MacroTestSupport.h"

using nlohmann::json;

namespace {

// The trailing underscore keeps the fixture apart from the model's MacroRecord type.
class MacroRecord_ : public MacroLibraryTest {
protected:
    // Milliseconds since midnight, moved only by the tests. The start is 02:46:40, far enough from
    // midnight that no test wraps by accident.
    std::int64_t now = 10'000'000;
    void SetUp() override {
        SeedLibrary();
        // The clock reads the member at each call, so a test changes the time simply by assigning
        // now.
        store.SetClockForTests([this] { return now; });
        ASSERT_TRUE(store.LoadEditBuffer(1, 0));
        store.BeginRecording();
        // FinishRecording translates this index: option 2 is stored as rptType 0, which the first
        // test expects.
        store.editBuffer.macData.rptType = 2;  // the page's "times" option index
    }
    CDuiString Key(unsigned message, std::uint32_t scan, std::int64_t after) {
        // The clock moves before the event is sent, so after is the pause since the previous
        // event. A negative value turns the clock back.
        now += after;
        return store.RecordKeyEvent(message, scan);
    }
    const MacroDataBlock& Buffer() const { return store.editBuffer.macData; }
};

TEST_F(MacroRecord_, PressAndReleaseWithTheirPauses) {
    EXPECT_EQ(Key(kMsgKeyDown, 0x1E, 0), L"A");
    EXPECT_EQ(Key(kMsgKeyDown, 0x1E, 30), L"Error");  // auto-repeat
    EXPECT_EQ(Key(kMsgKeyUp, 0x1E, 270), L"A");
    // The refused auto-repeat does not restart the measurement: 30 + 270 = 300 from press to
    // release.
    EXPECT_EQ(store.LastRecordedDelay(), 300);
    ASSERT_TRUE(store.FinishRecording(1, 0));
    const MacroDataBlock& b = store.groups[1].MacroInfo[0].macData;
    ASSERT_EQ(b.num, 2);
    EXPECT_EQ(b.macVal[0], 0x04);
    EXPECT_EQ(b.macSta[0], kMacStaPress);
    EXPECT_EQ(b.macDly[0], 300);
    EXPECT_EQ(b.macVal[1], 0x04);
    EXPECT_EQ(b.macSta[1], kMacStaRelease);
    // Nothing follows the last event, so there is no pause to measure and it gets the fixed 20.
    EXPECT_EQ(b.macDly[1], 20);
    EXPECT_EQ(b.macRpt, 1);
    EXPECT_EQ(b.rptType, 0);
    EXPECT_EQ(store.recordHook, 0u);
    // Finishing also saves: the same numbers must be in the library file, not just in memory.
    const json data = LibraryJson()["MacroGrpInfo"][1]["MacroInfo"][0]["macData"];
    EXPECT_EQ(data["num"], 2);
    EXPECT_EQ(data["macDly"][0], 300);
}

TEST_F(MacroRecord_, PausesAreMeasuredAcrossMidnightAndCapped) {
    // Across midnight the pause is 86,400,000 - 86,399,900 + 100 = 200. The last cases sit around
    // the cap: a gap of 50,000 stays as it is and 49,999 is not rounded up.
    const struct {
        std::int64_t first, second;
        std::int32_t delay;
    } cases[] = {
        {86'399'900, 100, 200},            // 23:59:59.900 then 00:00:00.100
        {1'000, 1'000 + 120'000, 50'000},  // two minutes
        {5'000, 5'000, 0},
        {5'000, 55'000, 50'000},
        {5'000, 54'999, 49'999},
    };
    for (const auto& c : cases) {
        // Starting again without finishing drops the previous case's events, so the press is back
        // at index 0.
        store.BeginRecording();
        now = c.first;
        Key(kMsgKeyDown, 0x10, 0);
        now = c.second;
        Key(kMsgKeyUp, 0x10, 0);
        EXPECT_EQ(Buffer().macDly[0], c.delay) << c.first << " " << c.second;
        EXPECT_EQ(Buffer().macDly[1], 20);
    }
}

TEST_F(MacroRecord_, KeysWithoutUsageAndStrayReleases) {
    EXPECT_EQ(Key(kMsgKeyUp, 0x1E, 10), L"Error");  // held before the start
    EXPECT_EQ(Key(kMsgKeyDown, 0x55, 10), L"Unknown Key");
    EXPECT_EQ(Key(kMsgSysKeyDown, 0xE038, 10), L"RAlt-Option");
    EXPECT_EQ(Key(kMsgSysKeyUp, 0xE038, 10), L"RAlt-Option");
    EXPECT_EQ(Key(kMsgKeyUp, 0x55, 10), L"Unknown Key");
    EXPECT_EQ(Key(0x0200, 0x1E, 10), L"Error");  // not a key message
    // Two of the six calls are refused, the stray release and the message that is no key message.
    // The unknown key's press and release are recorded like the others, under the code 0xFF.
    EXPECT_EQ(store.recordCursor, 4);
    EXPECT_EQ(Buffer().macVal[0], 0xFF);
    EXPECT_EQ(Buffer().macVal[1], 0xE6);
    EXPECT_EQ(store.keyState.heldCount, 0);
}

TEST_F(MacroRecord_, RightShiftRecordsAsRightShift) {
    // Keyboards report right Shift without the extended flag; both forms are right Shift.
    for (std::uint32_t scan : {0x36u, 0xE036u}) {
        store.BeginRecording();
        EXPECT_EQ(Key(kMsgKeyDown, scan, 10), L"R-Shift");
        EXPECT_EQ(Key(kMsgKeyUp, scan, 10), L"R-Shift");
        EXPECT_EQ(Buffer().macVal[0], 0xE5);
        EXPECT_EQ(Buffer().macVal[1], 0xE5);
        EXPECT_EQ(store.MacroEventText(0).text, L"R-Shift");
    }
    // Saves the last pass, the one with the extended scan code, to show that the usage also
    // survives into the stored macro.
    ASSERT_TRUE(store.FinishRecording(1, 0));
    EXPECT_EQ(store.groups[1].MacroInfo[0].macData.macVal[0], 0xE5);
}

TEST_F(MacroRecord_, EachRecordingStartsAfresh) {
    // The last recording ended on an accepted A press...
    EXPECT_EQ(Key(kMsgKeyDown, 0x1E, 10), L"A");
    // A is still held when this recording ends; that state must not leak into the next one, where
    // it would make the new press look like a repeat.
    ASSERT_TRUE(store.FinishRecording(1, 0));
    // ...and the next one starts with A pressed again: a new press, not a repeat.
    store.BeginRecording();
    now += 1'000;
    EXPECT_EQ(Key(kMsgKeyDown, 0x1E, 0), L"A");
    EXPECT_EQ(store.recordCursor, 1);
    // The first pause counts from the start of this recording.
    EXPECT_EQ(Key(kMsgKeyUp, 0x1E, 40), L"A");
    // The entry holds the time from press to release. The 1,000 that passed before the press do
    // not show up in it.
    EXPECT_EQ(Buffer().macDly[0], 40);
    EXPECT_EQ(store.keyState.heldCount, 0);
}

TEST_F(MacroRecord_, AClockThatStepsBackStillGivesACappedPause) {
    // A clock that went backwards by less than a day counts as one that wrapped at
    // midnight; the pause is still capped.
    store.BeginRecording();
    Key(kMsgKeyDown, 0x10, 0);
    Key(kMsgKeyUp, 0x10, -5);
    // Five backwards reads as 86,400,000 - 5 = 86,399,995 forwards, which the cap brings down to
    // 50,000.
    EXPECT_EQ(Buffer().macDly[0], 50'000);
}

TEST_F(MacroRecord_, AtMostNineKeysHeld) {
    const std::uint32_t scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};
    for (int i = 0; i < 9; ++i) EXPECT_NE(Key(kMsgKeyDown, scans[i], 10), L"Error") << i;
    EXPECT_EQ(Key(kMsgKeyDown, scans[9], 10), L"Error");
    // The tenth press was refused, so its release has no partner and is refused as well. That
    // leaves nine presses and nine releases, 18 events.
    EXPECT_EQ(Key(kMsgKeyUp, scans[9], 10), L"Error");
    for (int i = 8; i >= 0; --i) EXPECT_NE(Key(kMsgKeyUp, scans[i], 10), L"Error") << i;
    EXPECT_EQ(store.recordCursor, 18);
    EXPECT_EQ(store.keyState.heldCount, 0);
}

TEST_F(MacroRecord_, DeviceMemoryEndsTheRecording) {
    // With short pauses each key costs two bytes after the first: the 249th passes.
    for (int i = 0; i < 249; ++i) {
        ASSERT_NE(Key(i % 2 ? kMsgKeyUp : kMsgKeyDown, 0x1E, 10), L"Over") << i;
    }
    EXPECT_EQ(Key(kMsgKeyUp, 0x1E, 10), L"Over");
    ASSERT_TRUE(store.FinishRecording(1, 0));
    // The key answered with "Over" is still stored: 249 accepted ones plus that one make 250.
    EXPECT_EQ(store.groups[1].MacroInfo[0].macData.num, 250);
}

TEST_F(MacroRecord_, KeysAfterTheLimitNeverRunOffTheArrays) {
    // A page that keeps feeding keys after "Over" must not overrun the 500 entries.
    for (int i = 0; i < 700; ++i) Key(i % 2 ? kMsgKeyUp : kMsgKeyDown, 0x55, 1);
    EXPECT_LE(store.recordCursor, kMacroMaxEvents);
    ASSERT_TRUE(store.FinishRecording(1, 0));
    EXPECT_LE(store.groups[1].MacroInfo[0].macData.num, kMacroMaxEvents);
}

TEST_F(MacroRecord_, RepeatRuleOfTheFinishedRecording) {
    // The page's option order differs from the stored values, so each option is checked. The
    // repeat count is 1 for all three.
    const struct {
        std::uint8_t option;
        std::uint8_t fileValue;
    } cases[] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& c : cases) {
        store.BeginRecording();
        store.editBuffer.macData.rptType = c.option;
        Key(kMsgKeyDown, 0x20, 5);
        ASSERT_TRUE(store.FinishRecording(1, 0));
        EXPECT_EQ(store.groups[1].MacroInfo[0].macData.rptType, c.fileValue);
        EXPECT_EQ(store.groups[1].MacroInfo[0].macData.macRpt, 1);
    }
    // A macro index that the group does not have must be reported as a failure.
    EXPECT_FALSE(store.FinishRecording(1, 5));
}

TEST(MacroBudget, DeviceMemoryCost) {
    auto repeat = [](Step s, int n) { return std::vector<Step>(n, s); };
    // The cases place the limit at 496 bytes. Quick keys cost 2, so 248 make 496 and fit, while
    // 249 make 498. From a pause of 128 a key costs 6: 82 make 492, 83 make 498. Moves go from 6
    // to 10 at a pause of 256, and 50 of those make 500. The 0xF1 steps, with nothing before them,
    // count 1 each, so 497 is the first number that fails.
    const struct {
        const char* what;
        std::vector<Step> steps;
        bool exceeds;
    } cases[] = {
        {"empty", {}, false},
        {"248 quick keys", repeat({0x04, 1, 127}, 248), false},
        {"249 quick keys", repeat({0x04, 1, 127}, 249), true},
        {"slow keys cost 6", repeat({0x04, 1, 128}, 82), false},
        {"83 slow keys", repeat({0x04, 1, 128}, 83), true},
        {"moves cost 6", repeat({0xF6, 3, 255}, 82), false},
        {"slow moves cost 10", repeat({0xF6, 3, 256}, 50), true},
        {"DPI without pause", repeat({0xF8, 9, 0}, 248), false},
        {"negative pause counts as long", repeat({0x04, 1, -1}, 84), true},
        {"other codes keep the cost before", repeat({0xF1, 1, 100000}, 496), false},
        {"other codes past the limit", repeat({0xF1, 1, 100000}, 497), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MacroExceedsDeviceMemory(MakeBlock(c.steps)), c.exceeds) << c.what;
    }
}

TEST(MacroStepText, RowTexts) {
    // Key names come from the current layout, so it has to be set before any row text is asked
    // for.
    SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
    // For moves, the state picks the two arrows: 3 is left and up, 6 is right and down, 7 is an
    // error. For DPI, the fourth value selects the step: 4 gives 800 and 12 gives 2400, but 15
    // gives 4800, so it is not a plain multiple of 200. Both 0 and 16 fall back to 800.
    const struct {
        Step step;
        const wchar_t* text;
    } cases[] = {
        {{0x00, 0, 10}, L"[Delay]"},
        {{0x04, 1, 10}, L"A"},
        {{0xE4, 2, 10}, L"R-Ctrl"},
        {{0x2C, 1, 10}, L"Space"},
        {{0xF1, 1, 10}, L"Left Click"},
        {{0xF2, 1, 10}, L"Middle Click"},
        {{0xF3, 1, 10}, L"Right Click"},
        {{0xF4, 1, 10}, L"Unknown Key"},
        {{0xF5, 1, 10}, L"Unknown Key"},
        {{0xFF, 1, 10}, L"Unknown Key"},
        {{0xF6, 3, 0, 10, 20}, L"[←]:10,[↑]:20"},
        {{0xF6, 4, 0, 1, 2}, L"[←]:1,[↓]:2"},
        {{0xF6, 5, 0, 65535, 0}, L"[→]:65535,[↑]:0"},
        {{0xF6, 6, 0, 3, 4}, L"[→]:3,[↓]:4"},
        {{0xF6, 7, 0, 3, 4}, L"[X]:error,[Y]:error"},
        {{0xF7, 1, 0}, L"Unknown Key"},
        {{0xF8, 9, 0, 1}, L"[DPI]:200 "},
        {{0xF8, 9, 0, 4}, L"[DPI]:800 "},
        {{0xF8, 9, 0, 0}, L"[DPI]:800 "},
        {{0xF8, 9, 0, 8}, L"[DPI]:1600 "},
        {{0xF8, 9, 0, 12}, L"[DPI]:2400 "},
        {{0xF8, 9, 0, 15}, L"[DPI]:4800 "},
        {{0xF8, 9, 0, 16}, L"[DPI]:800 "},
        {{0xF8, 10, 0}, L"[DPI]:返回执行前的值"},
        {{0xF8, 1, 0}, L"[DPI]:Error"},
        {{0xF9, 13, 0, 2}, L"LED  2 "},
        {{0xF9, 14, 0, 3}, L"LED  3"},
        {{0xF9, 15, 0, 0}, L"LED  0"},
        {{0xF9, 12, 0, 0}, L"[LED0/1/2]:error"},
        {{0xFA, 1, 0}, L"Unknown Key"},
        {{0xFB, 1, 0}, L"Unknown Key"},
    };
    CMacroStore store("/nonexistent");
    std::vector<Step> steps;
    for (const auto& c : cases) steps.push_back(c.step);
    // All cases go into one block, so a row's index is also its case's index in the loop below.
    store.editBuffer.macData = MakeBlock(steps);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        MacroEventRow row = store.MacroEventText(static_cast<int>(i));
        EXPECT_EQ(row.text, cases[i].text) << i;
        EXPECT_EQ(row.code, cases[i].step.code);
        EXPECT_EQ(row.state, cases[i].step.state);
        EXPECT_EQ(row.delay, cases[i].step.delay);
    }
    // Indexes on either side of the 500 entries give an empty row instead of reading outside the
    // arrays.
    EXPECT_EQ(store.MacroEventText(-1).text, L"");
    EXPECT_EQ(store.MacroEventText(500).text, L"");
}

}  // namespace
