// Edits of groups, macros and steps: model and file stay in step.
#include <cstring>

#include "tests/macro/MacroTestSupport.h"

using nlohmann::json;

namespace {

// Each test starts from the seeded library: group 0 is Office with the macros Copy and Paste,
// group 1 is Games with a single macro. Edits address groups, macros and steps by index, so an
// insertion or deletion shifts the indices that later lines of a test use.
class MacroEdit : public MacroLibraryTest {
protected:
    void SetUp() override { SeedLibrary(); }

    // The file read afresh matches the model: same groups, macros, names and events.
    void ExpectFileMatchesModel() {
        // A second store on the same directory sees only what was written to disk, so an edit that
        // changed the model without saving it shows up here.
        CMacroStore fresh(dir.path());
        ASSERT_TRUE(fresh.LoadMacroConfig());
        // The sizes are asserted because the loops below index both lists with one counter. A
        // failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_EQ(fresh.groups.size(), store.groups.size());
        for (std::size_t g = 0; g < store.groups.size(); ++g) {
            const auto& a = fresh.groups[g];
            const auto& b = store.groups[g];
            EXPECT_EQ(a.GrpGuid, b.GrpGuid);
            EXPECT_EQ(a.GrpName, b.GrpName);
            ASSERT_EQ(a.MacroInfo.size(), b.MacroInfo.size()) << g;
            for (std::size_t m = 0; m < a.MacroInfo.size(); ++m) {
                const auto& x = a.MacroInfo[m].macData;
                const auto& y = b.MacroInfo[m].macData;
                EXPECT_EQ(a.MacroInfo[m].MacroGuid, b.MacroInfo[m].MacroGuid);
                EXPECT_EQ(a.MacroInfo[m].MacroName, b.MacroInfo[m].MacroName);
                // The counters numLed, numBlk and numXY are not compared, because a macro read
                // from the file starts with them at zero while the model may have counted its
                // events.
                EXPECT_EQ(x.num, y.num);
                EXPECT_EQ(x.rptType, y.rptType);
                EXPECT_EQ(x.macRpt, y.macRpt);
                // The arrays are compared over their full length and not just up to num, so
                // remains of a deleted step behind the last one count as a difference.
                EXPECT_EQ(std::memcmp(x.macVal, y.macVal, sizeof x.macVal), 0);
                EXPECT_EQ(std::memcmp(x.macSta, y.macSta, sizeof x.macSta), 0);
                EXPECT_EQ(std::memcmp(x.extVal, y.extVal, sizeof x.extVal), 0);
                EXPECT_EQ(std::memcmp(x.macDly, y.macDly, sizeof x.macDly), 0);
            }
        }
    }
    // The reference points into the model's vectors, so it must not be used after an edit that
    // adds or removes groups or macros, or after a reload. The indices are not checked.
    MacroDataBlock& Block(int g, int m) { return store.groups[g].MacroInfo[m].macData; }
};

// The index names the group to insert after. Middle after 0 gives Office, Middle, Games; Last
// after 2 follows Games; 99 is past the end and appends; -1 puts Front before the rest.
TEST_F(MacroEdit, AddGroupPlacesItAfterTheGivenGroup) {
    ASSERT_TRUE(store.AddGroup(L"Middle", 0));
    ASSERT_TRUE(store.AddGroup(L"Last", 2));
    ASSERT_TRUE(store.AddGroup(L"Beyond", 99));
    ASSERT_TRUE(store.AddGroup(L"Front", -1));
    std::vector<std::wstring> names;
    for (const auto& g : store.groups) names.push_back(g.GrpName.str());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Front", L"Office", L"Middle", L"Games", L"Last",
                                                L"Beyond"}));
    EXPECT_EQ(store.groups[2].GrpGuid.GetLength(), 36);
    EXPECT_EQ(store.groups[2].ForbidView, 0);
    // A group without macros is written without the MacroInfo key, not with an empty list, so
    // readers of the file must expect it to be absent.
    EXPECT_FALSE(LibraryJson()["MacroGrpInfo"][2].contains("MacroInfo"));
    ExpectFileMatchesModel();

    store.groups.clear();
    // The list was cleared directly in the model, so the JSON document has to be rebuilt before
    // the next edit works on it.
    store.RebuildMacroJson();
    ASSERT_TRUE(store.AddGroup(L"Only", 5));
    ASSERT_EQ(store.groups.size(), 1u);
    ExpectFileMatchesModel();
}

TEST_F(MacroEdit, AddMacroBecomesTheEditBuffer) {
    ASSERT_TRUE(store.AddGroup(L"Empty", 1));
    // Index -1 asks for the front, which is also the only place in an empty group.
    ASSERT_TRUE(store.AddMacro(2, -1, L"First"));
    EXPECT_EQ(store.editBuffer.MacroName, L"First");
    EXPECT_EQ(store.editBuffer.macData.rptType, 0);
    EXPECT_EQ(store.editBuffer.macData.macRpt, 0);
    EXPECT_EQ(store.groups[2].MacroInfo[0].MacroGuid, store.editBuffer.MacroGuid);
    const json entry = LibraryJson()["MacroGrpInfo"][2]["MacroInfo"][0];
    EXPECT_EQ(entry["BindKeys"], 0);
    EXPECT_EQ(entry["ForbidView"], false);
    // The step arrays are saved at their full 500 entries even though the new macro has no steps.
    EXPECT_EQ(entry["macData"]["macVal"].size(), 500u);

    ASSERT_TRUE(store.AddMacro(0, 0, L"Between"));
    ASSERT_TRUE(store.AddMacro(0, 99, L"End"));
    std::vector<std::wstring> names;
    for (const auto& m : store.groups[0].MacroInfo) names.push_back(m.MacroName.str());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Copy", L"Between", L"Paste", L"End"}));
    EXPECT_FALSE(store.AddMacro(7, 0, L"Nowhere"));
    ExpectFileMatchesModel();
}

TEST_F(MacroEdit, RenamesKeepBindingsAndOtherMacros) {
    store.groups[0].MacroInfo[1].BindKeys = 1;
    store.groups[0].MacroInfo[1].BindKeysInfo[L"Talq K104"] = {{L"KBProfile1", L"F5"}};
    // Bindings set directly in the model reach the file only after the document is rebuilt and
    // saved.
    store.RebuildMacroJson();
    ASSERT_TRUE(store.SaveMacroConfig());
    // The buffer shows Copy while Paste is renamed: Copy must stay as it is.
    ASSERT_TRUE(store.LoadEditBuffer(0, 0));
    ASSERT_TRUE(store.RenameMacro(0, 1, L"Paste 😀"));
    EXPECT_EQ(store.editBuffer.MacroName, L"Copy");
    EXPECT_EQ(store.groups[0].MacroInfo[0].MacroName, L"Copy");
    EXPECT_EQ(store.groups[0].MacroInfo[1].MacroName, L"Paste 😀");
    // The file entry must still have its bindings after the rename, so a rename may not write a
    // fresh entry over the old one.
    const json entry = LibraryJson()["MacroGrpInfo"][0]["MacroInfo"][1];
    EXPECT_EQ(entry["BindKeys"], 1);
    EXPECT_EQ(entry["BindKeysInfo"].size(), 1u);

    ASSERT_TRUE(store.LoadEditBuffer(0, 0));
    // This time the buffer shows the very macro that is renamed, so its copy of the name has to
    // change as well.
    ASSERT_TRUE(store.RenameMacro(0, 0, L"Copy!"));
    EXPECT_EQ(store.editBuffer.MacroName, L"Copy!");
    ASSERT_TRUE(store.RenameGroup(1, L"Games"));  // a name in use is accepted as it is
    ASSERT_TRUE(store.RenameGroup(1, L"Office"));
    EXPECT_FALSE(store.RenameGroup(2, L"x"));
    EXPECT_FALSE(store.RenameMacro(1, 1, L"x"));
    ExpectFileMatchesModel();
}

TEST_F(MacroEdit, DeletesCheckTheirPlace) {
    ASSERT_TRUE(store.AddGroup(L"Empty", 1));
    // The bytes of the file are kept to show that none of the refused deletions below writes
    // anything.
    const std::string before = LibraryBytes();
    MacroResult r = store.DeleteMacro(2, 0);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.code, MacroError::GroupEmpty);
    // Office has two macros, so 2 is the first index past its end. The lines after it try a
    // negative index, a missing group, and group 3 where only 0 to 2 exist.
    EXPECT_FALSE(store.DeleteMacro(0, 2));
    EXPECT_FALSE(store.DeleteMacro(0, -1));
    EXPECT_FALSE(store.DeleteMacro(5, 0));
    EXPECT_FALSE(store.DeleteGroup(3));
    EXPECT_EQ(LibraryBytes(), before);

    ASSERT_TRUE(store.DeleteMacro(0, 0));
    ASSERT_EQ(store.groups[0].MacroInfo.size(), 1u);
    EXPECT_EQ(store.groups[0].MacroInfo[0].MacroName, L"Paste");
    ASSERT_TRUE(store.DeleteGroup(0));
    EXPECT_EQ(store.groups[0].GrpName, L"Games");
    ExpectFileMatchesModel();
    // Games is now group 0 and Empty group 1; deleting the higher index first leaves the other one
    // where it was.
    ASSERT_TRUE(store.DeleteGroup(1));
    ASSERT_TRUE(store.DeleteGroup(0));
    // With the last group gone the whole key is dropped from the file.
    EXPECT_FALSE(LibraryJson().contains("MacroGrpInfo"));
}

// The loop mode shares rptType with other bits. In these rows Times clears bits 0, 1 and 3 and
// keeps bit 2, so 0x0D becomes 0x04 and 0xF2 becomes 0xF0. The other two modes clear bits 0 to 2,
// keep bit 3 and set bit 0 or bit 1: 0x0D becomes 0x09 or 0x0A, and 0x07 becomes 0x01.
TEST_F(MacroEdit, LoopModes) {
    const struct {
        std::uint8_t before;
        MacroLoopMode mode;
        int count;
        std::uint8_t after;
    } cases[] = {
        {0x0D, MacroLoopMode::Times, 3, 0x04},      {0x0D, MacroLoopMode::UntilRelease, 1, 0x09},
        {0x0D, MacroLoopMode::UntilClick, 1, 0x0A}, {0x00, MacroLoopMode::Times, 65535, 0x00},
        {0xF2, MacroLoopMode::Times, 7, 0xF0},      {0x07, MacroLoopMode::UntilRelease, 1, 0x01},
    };
    for (const auto& c : cases) {
        // The starting value goes into the model before the buffer is loaded, so that both begin
        // with the same byte and both can be checked afterwards.
        Block(1, 0).rptType = c.before;
        ASSERT_TRUE(store.LoadEditBuffer(1, 0));
        ASSERT_TRUE(store.SetLoopMode(1, 0, c.mode, c.count));
        EXPECT_EQ(Block(1, 0).rptType, c.after) << static_cast<int>(c.mode);
        EXPECT_EQ(store.editBuffer.macData.rptType, c.after);
        EXPECT_EQ(Block(1, 0).macRpt, c.count);
        const json data = LibraryJson()["MacroGrpInfo"][1]["MacroInfo"][0]["macData"];
        EXPECT_EQ(data["rptType"], c.after);
        EXPECT_EQ(data["macRpt"], c.count);
    }
    EXPECT_FALSE(store.SetLoopMode(1, 1, MacroLoopMode::Times, 1));
}

TEST_F(MacroEdit, InsertSteps) {
    ASSERT_TRUE(store.LoadEditBuffer(0, 0));  // Ctrl press, C press
    // An insert position equal to the number of steps appends. The macro has two steps here, and
    // four by the time the move goes in at 4; the insert at 0 between them shifts everything up by
    // one.
    ASSERT_TRUE(store.InsertMacroEvent(0, 0, 2, {0x06, L"C", 2, 15}));
    ASSERT_TRUE(store.InsertMacroEvent(0, 0, 0, {0x00, L"", 0, 100}));
    ASSERT_TRUE(store.InsertMacroEvent(0, 0, 4, {0xF6, L"[←]:10,[↑]:20", 3, 8}));
    const MacroDataBlock& b = Block(0, 0);
    ASSERT_EQ(b.num, 5);
    const std::uint8_t codes[] = {0x00, 0xE0, 0x06, 0x06, 0xF6};
    const std::uint8_t states[] = {0, 1, 1, 2, 3};
    const std::int32_t delays[] = {100, 20, 20, 15, 8};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(b.macVal[i], codes[i]) << i;
        EXPECT_EQ(b.macSta[i], states[i]) << i;
        EXPECT_EQ(b.macDly[i], delays[i]) << i;
    }
    // The two numbers come out of the step's text, [←]:10,[↑]:20, and land in the extra values of
    // the same step. The move also raises numXY.
    EXPECT_EQ(b.extVal[4][0], 10);
    EXPECT_EQ(b.extVal[4][1], 20);
    EXPECT_EQ(b.numXY, 1);
    EXPECT_EQ(store.editBuffer.macData.num, 5);
    ExpectFileMatchesModel();

    const std::string before = LibraryBytes();
    // With five steps 5 would still append, so 6 is the first position that is refused.
    EXPECT_FALSE(store.InsertMacroEvent(0, 0, 6, {0x04, L"A", 1, 1}));
    EXPECT_FALSE(store.InsertMacroEvent(0, 0, -1, {0x04, L"A", 1, 1}));
    EXPECT_FALSE(store.InsertMacroEvent(0, 2, 0, {0x04, L"A", 1, 1}));
    EXPECT_EQ(Block(0, 0).num, 5);
    EXPECT_EQ(LibraryBytes(), before);
}

TEST_F(MacroEdit, StepsAtTheFiveHundredLimit) {
    std::vector<Step> steps;
    // The delay of each step is its own index, which makes a shift visible: after the first step
    // is deleted, macDly[0] must be 1.
    for (int i = 0; i < 499; ++i) steps.push_back({0x04, static_cast<std::uint8_t>(1 + i % 2), i});
    store.groups[1].MacroInfo[0].macData = MakeBlock(steps);
    store.RebuildMacroJson();
    ASSERT_TRUE(store.LoadEditBuffer(1, 0));
    ASSERT_TRUE(store.InsertMacroEvent(1, 0, 499, {0x05, L"B", 1, 7}));
    ASSERT_EQ(Block(1, 0).num, 500);
    EXPECT_EQ(Block(1, 0).macVal[499], 0x05);

    const std::string before = LibraryBytes();
    // Front, middle and end are all refused once the macro is full. Position 500 matters most: it
    // equals num, so without the limit it would pass as an append and write past the last slot.
    for (int pos : {0, 250, 500}) {
        MacroResult r = store.InsertMacroEvent(1, 0, pos, {0x06, L"C", 1, 1});
        EXPECT_FALSE(r);
        EXPECT_EQ(r.code, MacroError::TooManySteps);
    }
    EXPECT_EQ(Block(1, 0).num, 500);
    EXPECT_EQ(LibraryBytes(), before);

    // Delete the last and the first of a full macro.
    ASSERT_TRUE(store.DeleteMacroEvent(1, 0, 499));
    ASSERT_TRUE(store.InsertMacroEvent(1, 0, 499, {0x05, L"B", 1, 7}));
    ASSERT_TRUE(store.DeleteMacroEvent(1, 0, 0));
    const MacroDataBlock& b = Block(1, 0);
    EXPECT_EQ(b.num, 499);
    EXPECT_EQ(b.macDly[0], 1);
    EXPECT_EQ(b.macVal[498], 0x05);
    // The step B moved from slot 499 to 498, and the slot it left has to be zeroed or it would be
    // saved as a remainder.
    EXPECT_EQ(b.macVal[499], 0);
    EXPECT_EQ(b.macDly[499], 0);
    EXPECT_FALSE(store.DeleteMacroEvent(1, 0, 499));
    ExpectFileMatchesModel();
}

TEST_F(MacroEdit, DeleteStepsKeepCountersAndBlocks) {
    // Lighting events naming blocks 0, 1, 2 and a data event naming block 0 and 1.
    MacroDataBlock b = MakeBlock({{0xF9, 13, 1, 0},
                                  {0x04, 1, 1},
                                  {0xF9, 14, 1, 1},
                                  {0xFB, 0, 1, 0},
                                  {0xF9, 15, 1, 2},
                                  {0xFB, 0, 1, 1},
                                  {0xF6, 3, 1, 5, 5}});
    // The counters are set by hand to match the steps: three lighting events, two data events and
    // one move.
    b.numLed = 3;
    b.numBlk = 2;
    b.numXY = 1;
    // Each block is filled with a byte of its own, 0x10 plus its index here and 0x20 plus its
    // index below, so the checks can tell which block ended up where.
    for (int k = 0; k < 3; ++k) std::memset(b.ledBlocks[k], 0x10 + k, kMacroLedBlockSize);
    for (int k = 0; k < 2; ++k) std::memset(b.dataBlocks[k], 0x20 + k, kMacroDataBlockSize);
    store.groups[1].MacroInfo[0].macData = b;
    store.RebuildMacroJson();
    ASSERT_TRUE(store.LoadEditBuffer(1, 0));

    // Removing the event that names block 0 closes the gap in the table: 0x11 moves to block 0,
    // 0x12 to block 1, and block 2 is cleared. The remaining events that named 1 and 2 must now
    // name 0 and 1, or they would play the wrong block.
    ASSERT_TRUE(store.DeleteMacroEvent(1, 0, 0));  // first lighting event
    MacroDataBlock* x = &store.editBuffer.macData;
    EXPECT_EQ(x->numLed, 2);
    EXPECT_EQ(x->extVal[1][0], 0);  // the later lighting events name one block lower
    EXPECT_EQ(x->extVal[3][0], 1);
    EXPECT_EQ(x->ledBlocks[0][0], 0x11);
    EXPECT_EQ(x->ledBlocks[1][0], 0x12);
    EXPECT_EQ(x->ledBlocks[2][0], 0);
    EXPECT_EQ(x->ledBlocks[2][kMacroLedBlockSize - 1], 0);

    // Step 2 is the first data event now that the step before it is gone. Its table closes up in
    // the same way, independently of the lighting blocks.
    ASSERT_TRUE(store.DeleteMacroEvent(1, 0, 2));  // first data event
    x = &store.editBuffer.macData;
    EXPECT_EQ(x->numBlk, 1);
    EXPECT_EQ(x->extVal[3][0], 0);
    // The whole block moves, its last byte included.
    EXPECT_EQ(x->dataBlocks[0][kMacroDataBlockSize - 1], 0x21);
    EXPECT_EQ(x->dataBlocks[1][kMacroDataBlockSize - 1], 0);

    ASSERT_TRUE(store.DeleteMacroEvent(1, 0, 4));  // the move
    EXPECT_EQ(store.editBuffer.macData.numXY, 0);
    EXPECT_EQ(store.editBuffer.macData.num, 4);

    // A macro read from the file has its counters at zero: deleting its events must not
    // wrap them or clear blocks out of range.
    ASSERT_TRUE(store.LoadMacroConfig());
    // The buffer is loaded again so that it shows the macro just read from the file, with its
    // counters at zero, and not the one edited above.
    ASSERT_TRUE(store.LoadEditBuffer(1, 0));
    ASSERT_EQ(store.editBuffer.macData.numLed, 0);
    while (store.editBuffer.macData.num > 0) ASSERT_TRUE(store.DeleteMacroEvent(1, 0, 0));
    const MacroDataBlock& e = store.editBuffer.macData;
    EXPECT_EQ(e.numLed, 0);
    EXPECT_EQ(e.numBlk, 0);
    EXPECT_EQ(e.numXY, 0);
    // Deleting from an empty macro changes nothing.
    ASSERT_TRUE(store.DeleteMacroEvent(1, 0, 0));
    EXPECT_EQ(store.editBuffer.macData.num, 0);
    ExpectFileMatchesModel();
}

TEST_F(MacroEdit, OnlyLightingEventDeleted) {
    MacroDataBlock b = MakeBlock({{0xF9, 13, 1, 0}});
    b.numLed = 1;
    std::memset(b.ledBlocks[0], 0x55, kMacroLedBlockSize);
    store.groups[1].MacroInfo[0].macData = b;
    store.RebuildMacroJson();
    ASSERT_TRUE(store.LoadEditBuffer(1, 0));
    // No later block exists to move down over the deleted one, so block 0 has to be cleared by
    // itself, through to its last byte.
    ASSERT_TRUE(store.DeleteMacroEvent(1, 0, 0));
    const MacroDataBlock& x = Block(1, 0);
    EXPECT_EQ(x.numLed, 0);
    EXPECT_EQ(x.num, 0);
    for (int i = 0; i < kMacroLedBlockSize; ++i) ASSERT_EQ(x.ledBlocks[0][i], 0) << i;
}

TEST_F(MacroEdit, LightingIndicesOutsideTheTableAreLeftAlone) {
    MacroDataBlock b =
        MakeBlock({{0xF9, 13, 1, 0}, {0xF9, 13, 1, 9}, {0xFB, 0, 1, 0}, {0xFB, 0, 1, 65535}});
    b.numLed = 255;  // a count beyond the five blocks
    b.numBlk = 200;
    store.groups[1].MacroInfo[0].macData = b;
    store.RebuildMacroJson();
    ASSERT_TRUE(store.LoadEditBuffer(1, 0));
    // Both deleted events name block 0. The index 9 lies above it but outside the table, so it
    // stays 9 and is not lowered to 8; 65535 stays likewise. The counts still fall by one, from
    // 255 to 254 and from 200 to 199.
    ASSERT_TRUE(store.DeleteMacroEvent(1, 0, 0));
    ASSERT_TRUE(store.DeleteMacroEvent(1, 0, 1));
    const MacroDataBlock& x = Block(1, 0);
    EXPECT_EQ(x.extVal[0][0], 9);
    EXPECT_EQ(x.extVal[1][0], 65535);
    EXPECT_EQ(x.numLed, 254);
    EXPECT_EQ(x.numBlk, 199);
}

TEST_F(MacroEdit, ChangeStep) {
    ASSERT_TRUE(store.LoadEditBuffer(0, 0));
    ASSERT_TRUE(store.ChangeMacroEvent(0, 0, 1, {0xF6, L"[→]:7,[↓]:9", 6, 12}));
    // The reference reads the model directly, and changing a step moves no macro, so it also
    // serves the checks after the second change.
    MacroDataBlock& b = Block(0, 0);
    EXPECT_EQ(b.macVal[1], 0xF6);
    EXPECT_EQ(b.macSta[1], 6);
    EXPECT_EQ(b.extVal[1][0], 7);
    EXPECT_EQ(b.extVal[1][1], 9);
    EXPECT_EQ(b.numXY, 1);
    // Turning a move back into a plain key has to clear both distances and lower numXY, or the key
    // would keep the values of the old move.
    ASSERT_TRUE(store.ChangeMacroEvent(0, 0, 1, {0x04, L"A", 2, 3}));
    EXPECT_EQ(b.extVal[1][0], 0);
    EXPECT_EQ(b.extVal[1][1], 0);
    EXPECT_EQ(b.numXY, 0);
    EXPECT_EQ(b.macDly[1], 3);
    // Position 2 equals the number of steps: an insert would append there, but a change needs a
    // step that already exists.
    EXPECT_FALSE(store.ChangeMacroEvent(0, 0, 2, {0x04, L"A", 2, 3}));
    ExpectFileMatchesModel();
}

TEST_F(MacroEdit, GroupsChangedByAPageAreNotMisplacedInTheFile) {
    // A page adds a group to the list without rebuilding the document.
    store.groups.insert(store.groups.begin(), MakeGroup(L"G-NEW", L"Inserted"));
    // Games is at index 2 in the list, while the document still holds two groups and has it at
    // index 1. The rename must bring the two into line before it writes, or the new name would
    // land in the wrong entry or in none.
    ASSERT_TRUE(store.RenameGroup(2, L"Games renamed"));
    const json file = LibraryJson();
    ASSERT_EQ(file["MacroGrpInfo"].size(), 3u);
    EXPECT_EQ(file["MacroGrpInfo"][2]["GrpGuid"], "G-GAMES");
    ExpectFileMatchesModel();
}

TEST(MacroMoveText, XAndYFromTheStepText) {
    const struct {
        const wchar_t* text;
        // Distances are kept in 16 bits, so a larger number wraps: 70000 becomes 4464.
        std::uint16_t x, y;
    } cases[] = {
        {L"[←]:10,[↑]:20", 10, 20},
        {L"[→]:0,[↓]:1", 0, 1},
        {L"[←]:65535,[↓]:65535", 65535, 65535},
        {L"[←]:70000,[↓]:2", 70000 - 65536, 2},
        {L"[←]:,[↓]:", 0, 0},
        {L"[←]:5", 5, 0},
        {L"", 0, 0},
        {L"[←]:12abc,[↑]:3x", 12, 3},
    };
    for (const auto& c : cases) {
        // Both start at 1 so that an expected 0 proves the parser wrote it, even for empty text or
        // a missing second number.
        std::uint16_t x = 1, y = 1;
        ParseMoveText(c.text, x, y);
        EXPECT_EQ(x, c.x) << WideToUtf8(c.text);
        EXPECT_EQ(y, c.y) << WideToUtf8(c.text);
    }
    std::uint16_t x = 0, y = 0;
    ParseMoveText(L"[←]:99999999999999999999999999,[↑]:1", x, y);  // no overflow
    // Only y is checked: the oversized first number must not stop the second from being read, and
    // what x becomes is left open.
    EXPECT_EQ(y, 1);
}

}  // namespace
