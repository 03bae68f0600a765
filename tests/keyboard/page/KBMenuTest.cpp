// The keyboard page's More menu in the real main window with a simulated keyboard: export and
// import files, what an import rewrites and pushes, bad files that must change nothing, the
// reset of the current slot with its sleep time, and the key-matrix import with its backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/TalqMainWnd.h"
#include "macro/MacroStore.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/keyboard/KBTestSupport.h"
#include "toolkit/UITestDriver.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace {

using pagetest::CloseMessageWindows;
using pagetest::ManagerOf;
using pagetest::TakeMessage;

using nlohmann::json;

// Upper limit in milliseconds for opening the main window and for the waits on the page's
// background apply.
constexpr int kWaitMs = 8000;

// Key writes (command 4) the keyboard received.
int KeyWrites(const Simulator& sim) {
    // The command is the high byte of a logged write: 0x0412 >> 8 is 4 and counts, 0x0512 >> 8 is
    // 5 and does not.
    int n = 0;
    for (int w : pagetest::Writes(sim)) n += (w >> 8) == 4;
    return n;
}
// Counts writes whatever their command. Zero after a cleared log shows that nothing was sent at
// all, which is stricter than KeyWrites being zero.
int AnyWrites(const Simulator& sim) {
    return static_cast<int>(pagetest::Writes(sim).size());
}

// "r_c" to the keyboard's key index.
int MatrixIndex(const CDuiString& pos) {
    // "2_3" is row 2, column 3: 2 * 8 + 3 = 19. Text without a bar gives -1, which is no usable
    // offset; callers multiply the result by 4 and index a bank with it, so they must pass a real
    // position.
    const int bar = pos.Find(L'_');
    if (bar < 0) return -1;
    return TextToInt(pos.Left(bar).GetData()) * 8 + TextToInt(pos.Mid(bar + 1).GetData());
}

// A missing file reads as "(missing)", so a before-and-after comparison also notices a file that
// appeared or vanished. Handed to json::parse, that text throws and fails the test.
std::string Slurp(const std::string& path) {
    return ReadFileBytes(path).value_or("(missing)");
}

// Each test gets its own temporary program folder, simulator and main window. The current slot is
// 0 when a test body starts, and the page has finished loading, so tests may edit its model
// directly.
class KBMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard");
        // The keyboard is added before the window opens, because the link is already expected when
        // opening returns.
        m_keyboard = &m_sim->AddDevice(SimDeviceKind::Keyboard);
        ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, kWaitMs));
        ASSERT_EQ(m_wnd->DeviceLinked, 1);
        KBPageProbe::LoadAndWait(Page(), &m_wnd->MacroLibrary);
        // The tests edit slot 1 as well as slot 0, so one profile would not be enough.
        ASSERT_GT(KBPageProbe::ProfileNum(Page()), 1);
        ASSERT_EQ(KBPageProbe::CurrentSlot(Page()), 0);
        uitest::ProcessEvents(20);
        // From here on m_dialogs answers the file dialogs. A test sets its save or open member
        // before it chooses the menu item.
        SetSystemDialogs(&m_dialogs);
        std::string device = DuiToUtf8(KBPageProbe::DevicePath(Page()));
        // The page may give a path relative to the program folder. "./KeyboardVorn/TalqK104" loses
        // only its dot, so the slash left over joins it to the temporary folder's path.
        if (device.rfind("./", 0) == 0) device = m_dir.path() + device.substr(1);
        m_config = device + "/Config/";
    }

    void TearDown() override {
        // An apply still running would use the window and the simulator, so it must end before the
        // window goes. The window is null when SetUp failed early.
        if (m_wnd) uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs);
        // A fatal assertion can leave a test before it clears its own hook, and the hook must not
        // fail writes of the tests that follow.
        SetAtomicWriteHookForTests({});
        CloseMessageWindows();
        programfolder::Leave(m_wnd);
    }

    CKBPageCtrl& Page() { return m_wnd->KBPage; }
    CPaintManagerUI& Pm() { return m_wnd->m_pm; }
    CMacroStore& Library() { return m_wnd->MacroLibrary; }

    // Chooses a menu item as the user does: the More button, then the item.
    void Choose(const wchar_t* item) {
        ASSERT_TRUE(uitest::Click(Pm(), L"btn_KB_More"));
        uitest::ProcessEvents(20);
        // A fatal assertion here returns from this helper only; the calling test goes on and fails
        // at its own checks.
        ASSERT_TRUE(KBPageProbe::MoreMenu(Page()));
        ASSERT_TRUE(uitest::Click(KBPageProbe::MoreMenu(Page())->m_pm, item)) << WideToUtf8(item);
        uitest::ProcessEvents(20);
    }
    // A menu command as the window receives it, and the apply it starts.
    void Command(const wchar_t* item) {
        // Clearing first means that writes counted afterwards belong to this command alone. Choose
        // does not clear, so tests using it clear the log themselves when they need an exact
        // count.
        m_sim->ClearLog();
        ::SendMessage(m_wnd->GetHWND(), WM_USER + 3, reinterpret_cast<WPARAM>(item), 0);
        Settle();
    }
    void Settle() {
        // Events run before the wait so that work just queued can start; otherwise both conditions
        // could already hold before anything had begun. The second round lets the page handle what
        // the finished apply posted.
        uitest::ProcessEvents(30);
        EXPECT_TRUE(uitest::WaitUntil([this] { return !Page().Loading() && !Page().ApplyRunning(); }, kWaitMs));
        uitest::ProcessEvents(30);
    }

    // The open message window's text, closing it; "(none)" when there is none.

    std::string ProfileFile(int slot) {
        return m_config + DuiToUtf8(KBPageProbe::SlotProfileKeys(Page())[slot]) + ".json";
    }
    // Cut to 16 bits, the width of the stamps kept in the model, so the two can be compared
    // directly.
    std::uint16_t FileStamp(int slot) {
        return static_cast<std::uint16_t>(IniReadInt(m_config + "DeviceFeature.ini", "RANDOM",
                                                     "Profile" + std::to_string(slot)));
    }
    std::vector<std::uint16_t> FileStamps() {
        std::vector<std::uint16_t> out;
        for (int s = 0; s < kKBSlotCount; ++s) out.push_back(FileStamp(s));
        return out;
    }
    // Returns a reference into the page's model. Assigning through it changes memory only; the
    // profile file keeps its old value until something saves it.
    KBKeyRecord& Key(int slot, const wchar_t* name) { return KBPageProbe::Model(Page()).slotKeyMaps[slot][name]; }
    // The four bytes the keyboard holds for a key of the current slot's normal layer.
    std::vector<std::uint8_t> DeviceKey(const wchar_t* name) {
        // The position comes from the model, so after a matrix import this looks at the key's new
        // place. Position "2_3" is index 19, that is bytes 76 to 79 of the bank.
        const int i = MatrixIndex(Key(KBPageProbe::CurrentSlot(Page()), name).matrixPos);
        // Kept in a local so that both iterators below come from the same container.
        const auto bank = m_keyboard->State().keyBanks.at(0);
        return {bank.begin() + i * 4, bank.begin() + i * 4 + 4};
    }
    // Makes the keyboard hold the stored stamp of slot 0, so only a forced push sends keys.
    void KeyboardInStep() {
        // Call this after the last step that changes the stored stamp, and before the command
        // under test. With equal stamps a push cannot be explained by a mismatch.
        const std::uint16_t stored = KBPageProbe::Model(Page()).storedStamps[0];
        m_keyboard->ModifyState([&](SimDeviceState& s) {
            s.stamps[0] = stored;
            s.slot = 0;
        });
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = m_dir.path() + "/" + name;
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path is returned. Binary mode keeps the bytes as given, and an existing file
        // of that name is replaced.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Exports through the real menu and reads the result back. If the export wrote nothing,
    // parsing throws and the test fails here.
    json Exported(const wchar_t* item, const std::string& name) {
        m_dialogs.save = Utf8ToDui(m_dir.path() + "/" + name);
        Choose(item);
        return json::parse(Slurp(m_dir.path() + "/" + name));
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    // Points at the device added to the simulator in SetUp; the fixture does not own it.
    SimDevice* m_keyboard = nullptr;
    CTalqMainWnd* m_wnd = nullptr;
    pagetest::FakeDialogs m_dialogs;
    std::string m_config;
};

}  // namespace

TEST_F(KBMenuTest, ExportWritesAllSlotsOrTheCurrentOneAndACancelWritesNothing) {
    // The two slots get different codes, so the exported list also shows the order of the slots.
    // Neither change is saved first: the export has to reflect the page's state in memory.
    Key(0, L"btn_KBKey_A").KBKey = 0x06;
    Key(1, L"btn_KBKey_A").KBKey = 0x07;
    const std::size_t groups = Library().groups.size();
    ASSERT_GT(groups, 0u);

    const json all = Exported(L"Export", "all.KB.Config");
    EXPECT_EQ(m_dialogs.lastFilter, m_wnd->WindowText(L"FilterKeyboard"));
    EXPECT_EQ(m_dialogs.lastPattern, L"*.KB.Config");
    EXPECT_EQ(m_dialogs.lastExt, L"KB.Config");
    EXPECT_TRUE(m_dialogs.lastOverwrite);
    EXPECT_EQ(all["SingleProfile"], 0);
    EXPECT_EQ(all["KBconfig"]["KBKey"]["btn_KBKey_A"], json::array({0x06, 0x07}));
    EXPECT_EQ(all["KBconfig"]["KBled"].size(), 3u);
    EXPECT_EQ(all["MacroGrpInfo"].size(), groups);

    const json current = Exported(L"ExportCur", "cur.KB.Config");
    // The two kinds differ in shape. With SingleProfile 0 a key holds a list, [6, 7] here, and
    // KBled has 3 entries; with 1 the key is a bare number and KBled has 14 entries.
    EXPECT_EQ(current["SingleProfile"], 1);
    EXPECT_EQ(current["KBconfig"]["KBKey"]["btn_KBKey_A"], 0x06);
    EXPECT_EQ(current["KBconfig"]["KBled"].size(), 14u);
    EXPECT_EQ(current["MacroGrpInfo"].size(), groups);

    // Nothing chosen: no file anywhere, nothing sent.
    auto files = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(m_dir.path()))
            out.push_back(e.path().string());
        return out;
    };
    const auto before = files();
    m_sim->ClearLog();
    // An empty path stands for a cancelled save dialog.
    m_dialogs.save = CDuiString();
    Choose(L"Export");
    Choose(L"ExportCur");
    EXPECT_EQ(files(), before);
    EXPECT_EQ(AnyWrites(*m_sim), 0);
}

TEST_F(KBMenuTest, SingleProfileImportRewritesOnlyTheCurrentSlotAndPushesIt) {
    const json exported = Exported(L"ExportCur", "cur.KB.Config");
    json doc = exported;
    doc["KBconfig"]["KBKey"]["btn_KBKey_A"] = 0x05;  // A does what B does
    doc["KBconfig"]["KBled"][0]["brightnessvalue"] = 2;
    const std::string file = Write("single.KB.Config", doc.dump(4));
    // Taken before the import, so that the untouched slot's file can be compared byte for byte.
    const std::string other = Slurp(ProfileFile(1));
    const auto stamps = FileStamps();
    const std::size_t groups = Library().groups.size();
    KeyboardInStep();

    m_dialogs.open = {Utf8ToDui(file)};
    m_sim->ClearLog();
    Choose(L"Import");
    Settle();
    EXPECT_EQ(m_dialogs.lastFilter, m_wnd->WindowText(L"FilterKeyboard"));
    EXPECT_EQ(m_dialogs.lastPattern, L"*.KB.Config");

    // The file on disk is checked as well as the model: an import has to be saved at once, not
    // only shown.
    const json saved = json::parse(Slurp(ProfileFile(0)));
    EXPECT_EQ(saved["KBconfig"]["KBKey"]["btn_KBKey_A"], 0x05);
    EXPECT_EQ(saved["KBconfig"]["KBled"][0]["brightnessvalue"], 2);
    EXPECT_EQ(Slurp(ProfileFile(1)), other);
    EXPECT_EQ(Key(0, L"btn_KBKey_A").KBKey, 0x05);
    // The file's groups are those of the library, unchanged: none is added again.
    ASSERT_GT(exported["MacroGrpInfo"].size(), 0u);
    EXPECT_EQ(Library().groups.size(), groups);
    // Four new stamps; the pushed slot's then renewed once more, as the keyboard holds it.
    const auto after = FileStamps();
    // All slots get a new stamp, although only slot 0 had its contents replaced.
    for (int s = 0; s < kKBSlotCount; ++s) EXPECT_NE(after[s], stamps[s]) << s;
    EXPECT_EQ(m_keyboard->State().stamps[0], after[0]);
    EXPECT_EQ(KBPageProbe::Model(Page()).storedStamps[1], after[1]);
    // A full push of the slot although the keyboard's stamp matched before.
    EXPECT_GT(KeyWrites(*m_sim), 0);
    // A now carries code 0x05, the same as B, so both must encode to the same four bytes.
    // Comparing with B keeps the byte layout out of the test.
    EXPECT_EQ(DeviceKey(L"btn_KBKey_A"), DeviceKey(L"btn_KBKey_B"));
    // The mark for a replaced configuration must be cleared once the push is over.
    EXPECT_EQ(KBPageProbe::ConfigReplaced(Page()), 0);
}

TEST_F(KBMenuTest, AllProfileImportRewritesSlotsZeroAndOne) {
    json doc = Exported(L"Export", "all.KB.Config");
    // The first value belongs to slot 0 and the second to slot 1.
    doc["KBconfig"]["KBKey"]["btn_KBKey_A"] = json::array({0x05, 0x06});
    // A key name this keyboard does not have must not make the import refuse the file; the known
    // keys are still taken.
    doc["KBconfig"]["KBKey"]["btn_KBKey_NotOnThisKeyboard"] = json::array({1, 2});
    const std::string file = Write("all2.KB.Config", doc.dump(4));
    const auto stamps = FileStamps();
    KeyboardInStep();

    m_dialogs.open = {Utf8ToDui(file)};
    Command(L"Import");

    EXPECT_EQ(json::parse(Slurp(ProfileFile(0)))["KBconfig"]["KBKey"]["btn_KBKey_A"], 0x05);
    EXPECT_EQ(json::parse(Slurp(ProfileFile(1)))["KBconfig"]["KBKey"]["btn_KBKey_A"], 0x06);
    EXPECT_EQ(Key(0, L"btn_KBKey_A").KBKey, 0x05);
    EXPECT_EQ(Key(1, L"btn_KBKey_A").KBKey, 0x06);
    const auto after = FileStamps();
    for (int s = 0; s < kKBSlotCount; ++s) EXPECT_NE(after[s], stamps[s]) << s;
    EXPECT_GT(KeyWrites(*m_sim), 0);
    // Only slot 0 is compared with the keyboard, because it is the current slot: its A was given
    // 0x05, B's code.
    EXPECT_EQ(DeviceKey(L"btn_KBKey_A"), DeviceKey(L"btn_KBKey_B"));
}

// A file that is not JSON, or JSON with a wrong value anywhere, changes no slot, no lighting,
// no library, no file and sends nothing; the user is told.
TEST_F(KBMenuTest, BadImportFilesChangeNothing) {
    const json single = Exported(L"ExportCur", "cur.KB.Config");
    const json all = Exported(L"Export", "all.KB.Config");
    ASSERT_TRUE(single.contains("MacroGrpInfo"));
    struct Case {
        const char* name;
        std::string text;
        // Cases that name no reason expect this one.
        const wchar_t* reason = L"ReasonBadContent";
    };
    // The document is taken by value, so each case damages its own copy and the good export stays
    // intact for the next.
    auto with = [](json doc, const json::json_pointer& at, json value) {
        doc[at] = std::move(value);
        return doc.dump();
    };
    // All but the first are valid JSON damaged in one place, so parsing alone cannot reject them.
    // In the all-slots file [4] is a list, but too short: it has a code for slot 0 and none for
    // slot 1.
    const Case cases[] = {
        {"not JSON", "{ \"SingleProfile\": 1, \"KBconfig\": ", L"ReasonNotJson"},
        {"single: lighting not a list", with(single, "/KBconfig/KBled"_json_pointer, 5)},
        {"single: key code text", with(single, "/KBconfig/KBKey/btn_KBKey_A"_json_pointer, "x")},
        {"single: a lighting mode short",
         with(single, "/KBconfig/KBled"_json_pointer, json::array({single["KBconfig"]["KBled"][0]}))},
        {"all: one slot value", with(all, "/KBconfig/KBKey/btn_KBKey_A"_json_pointer, json::array({4}))},
        // The groups are read after the keys: the keys were good, the groups must not stay.
        {"all: macro group name text",
         with(all, "/MacroGrpInfo/0/GrpName"_json_pointer, json::array({"x"}))},
        {"kind not a number", with(single, "/SingleProfile"_json_pointer, "one")},
    };
    const std::string library = Library().LibraryPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saves still pending from before are written now, so they cannot be mistaken for the
        // import's work. The flush after the command does the opposite: it brings out any change
        // the import might have queued.
        Library().FlushSaves();
        // These are copies, not references; otherwise the comparison after the import would
        // compare the model with itself.
        const auto slots = KBPageProbe::Model(Page()).slotKeyMaps;
        const auto lighting = KBPageProbe::Model(Page()).lighting;
        const std::size_t groups = Library().groups.size();
        const std::string libraryBytes = Slurp(library);
        const std::string p0 = Slurp(ProfileFile(0)), p1 = Slurp(ProfileFile(1));
        const std::string feature = Slurp(m_config + "DeviceFeature.ini");

        m_dialogs.open = {Utf8ToDui(Write("bad.KB.Config", c.text))};
        Command(L"Import");
        // The message names the file and says why.
        const CDuiString message = TakeMessage();
        // Find gives -1 when the text is absent, so 0 or more means the message contains it.
        EXPECT_GE(message.Find(L"bad.KB.Config"), 0) << DuiToUtf8(message);
        EXPECT_GE(message.Find(m_wnd->WindowText(c.reason).GetData()), 0) << DuiToUtf8(message);
        Library().FlushSaves();
        EXPECT_TRUE(KBPageProbe::Model(Page()).slotKeyMaps == slots);
        EXPECT_TRUE(KBPageProbe::Model(Page()).lighting == lighting);
        EXPECT_EQ(Library().groups.size(), groups);
        EXPECT_EQ(Slurp(library), libraryBytes);
        EXPECT_EQ(Slurp(ProfileFile(0)), p0);
        EXPECT_EQ(Slurp(ProfileFile(1)), p1);
        EXPECT_EQ(Slurp(m_config + "DeviceFeature.ini"), feature);
        EXPECT_EQ(AnyWrites(*m_sim), 0);
    }

    // Valid JSON without "SingleProfile" holds no keyboard settings: it is refused, and said so.
    m_dialogs.open = {Utf8ToDui(Write("empty.KB.Config", "{}"))};
    Command(L"Import");
    const CDuiString message = TakeMessage();
    EXPECT_GE(message.Find(L"empty.KB.Config"), 0) << DuiToUtf8(message);
    EXPECT_GE(message.Find(m_wnd->WindowText(L"ReasonWrongKind").GetData()), 0)
        << DuiToUtf8(message);
    EXPECT_EQ(AnyWrites(*m_sim), 0);
}

TEST_F(KBMenuTest, ResetRestoresTheCurrentSlotAndTheFactorySleepTime) {
    // The user's stored setting, a different file from the factory one below even though both are
    // called Set.ini.
    const std::string settings = m_dir.path() + "/config/talq/Set.ini";
    // The factory's reset values are read beside the program.
    const std::string factory = m_dir.path() + "/res/Set.ini";
    // The other slot's own change is in its file; the current slot's only in the page.
    Key(1, L"btn_KBKey_A").KBKey = 0x07;
    // SaveProfileFile writes the slot named by curporfile, so it is switched to 1 for this save.
    // It must be back at 0 before the reset, which works on the current slot.
    KBPageProbe::Model(Page()).curporfile = 1;
    ASSERT_TRUE(KBPageProbe::Model(Page()).SaveProfileFile(Utf8ToDui(ProfileFile(1))));
    KBPageProbe::Model(Page()).curporfile = 0;
    struct Case {
        const char* name;
        std::optional<std::string> factory;  // [Reset] SleepTime; nullopt: no such key
        int expected;                        // minutes the model and the keyboard end with
    };
    // Only a usable number replaces the stored sleep time: "7" gives 7 minutes. Empty, missing,
    // non-numeric and zero values all leave the 9 that each case starts with.
    const Case cases[] = {
        {"factory value", "7", 7},
        {"empty", "", 9},
        {"missing", std::nullopt, 9},
        {"not a number", "soon", 9},
        {"zero", "0", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the file and the model go back to 9, because the first case leaves 7 in them and
        // the later cases would then keep the wrong value.
        IniWriteString(settings, "Set", "SleepTime", "9");
        KBPageProbe::Model(Page()).SleepTime = 9;
        if (c.factory)
            IniWriteString(factory, "Reset", "SleepTime", *c.factory);
        else
            IniDeleteKey(factory, "Reset", "SleepTime");
        // One key and one lighting value are moved away from their defaults, so the reset has
        // something to undo in each.
        Key(0, L"btn_KBKey_A").KBKey = 0x06;
        KBPageProbe::Model(Page()).LightingOf(0)[3].brightnessvalue = 1;
        const auto stamps = FileStamps();
        KeyboardInStep();

        // The answer has to be arranged first: Command sends its message synchronously and does
        // not return while the question is open.
        pagetest::AnswerNextQuestion(m_wnd);
        Command(L"Reset");
        EXPECT_EQ(Key(0, L"btn_KBKey_A").KBKey, 0x04);
        // The first kKBLedModeCount reset entries are compared with the same number starting at
        // LightingOf(0), so that pointer must have at least that many behind it.
        EXPECT_TRUE(std::equal(KBPageProbe::Model(Page()).resetLighting.begin(),
                               KBPageProbe::Model(Page()).resetLighting.begin() + kKBLedModeCount,
                               KBPageProbe::Model(Page()).LightingOf(0)));
        EXPECT_EQ(json::parse(Slurp(ProfileFile(0)))["KBconfig"]["KBKey"]["btn_KBKey_A"], 0x04);
        // The reset must leave the other slot's change alone.
        EXPECT_EQ(Key(1, L"btn_KBKey_A").KBKey, 0x07);
        EXPECT_EQ(KBPageProbe::Model(Page()).SleepTime, c.expected);
        EXPECT_EQ(TextToInt(IniReadString(settings, "Set", "SleepTime", "", 260)), c.expected);
        // The model counts minutes and the keyboard seconds: 7 becomes 420, and 9 becomes 540.
        EXPECT_EQ(m_keyboard->State().sleepSeconds, c.expected * 60);
        const auto after = FileStamps();
        for (int s = 0; s < kKBSlotCount; ++s) EXPECT_NE(after[s], stamps[s]) << s;
        EXPECT_GT(KeyWrites(*m_sim), 0);
    }
}

TEST_F(KBMenuTest, MatrixImportKeepsTheOldMatrixAndForcesAPush) {
    const std::string matrix = m_config + "KBconfig.ini";
    const std::string old = Slurp(matrix);
    // The new matrix swaps the places of A and B.
    const CDuiString posA = Key(0, L"btn_KBKey_A").matrixPos, posB = Key(0, L"btn_KBKey_B").matrixPos;
    const std::string file = m_dir.path() + "/swapped.ini";
    // Starting from a copy keeps every other position valid, so the swap is the only difference.
    std::filesystem::copy_file(matrix, file);
    // An entry maps a position to a key code. A's old position now names 5, which is B, and B's
    // old position names 4, which is A.
    IniWriteString(file, "KBconfig", DuiToUtf8(posA), "5");
    IniWriteString(file, "KBconfig", DuiToUtf8(posB), "4");
    Key(0, L"btn_KBKey_A").KBKey = 0x06;  // A sends C, wherever it sits
    KeyboardInStep();

    m_dialogs.open = {Utf8ToDui(file)};
    Choose(L"ImportMatrix");
    Settle();
    EXPECT_EQ(m_dialogs.lastFilter, Page().GetText(L"FilterMatrix"));
    EXPECT_EQ(m_dialogs.lastPattern, L"*.ini");
    EXPECT_FALSE(m_dialogs.lastMulti);
    // The backup must hold the matrix as it was before the import, so it has to be made before the
    // new file takes its place.
    EXPECT_EQ(Slurp(m_config + "KBConfig_back.ini"), old);
    EXPECT_EQ(Slurp(matrix), Slurp(file));
    EXPECT_EQ(Key(0, L"btn_KBKey_A").matrixPos, posB);
    // The matrix belongs to the keyboard and not to one slot, so the other slot's map and the
    // reset maps have to move along with slot 0.
    EXPECT_EQ(Key(1, L"btn_KBKey_A").matrixPos, posB);
    EXPECT_EQ(KBPageProbe::Model(Page()).resetKeyMaps[0][L"btn_KBKey_B"].matrixPos, posA);
    EXPECT_EQ(TakeMessage(), L"(none)");
    // Pushed although the keyboard's stamp matched: A's function now sits at B's old place.
    EXPECT_GT(KeyWrites(*m_sim), 0);
    const auto bank = m_keyboard->State().keyBanks.at(0);
    // Each key takes four bytes. A now sits at B's old position and sends code 0x06, so these
    // bytes must equal those of C, which did not move.
    const int at = MatrixIndex(posB) * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(bank.begin() + at, bank.begin() + at + 4),
              DeviceKey(L"btn_KBKey_C"));
    EXPECT_EQ(m_keyboard->State().stamps[0], FileStamp(0));
}

TEST_F(KBMenuTest, AMatrixFileThatIsNoMatrixOrCannotBeCopiedChangesNothing) {
    const std::string matrix = m_config + "KBconfig.ini";
    const std::string old = Slurp(matrix);
    const auto slots = KBPageProbe::Model(Page()).slotKeyMaps;
    // The current matrix is itself valid input. In the cases that use it, only the failing write
    // can stop the import.
    std::string good = old;
    struct Case {
        const char* name;
        std::string text;
        const char* failingWrite;  // a write of the device folder that fails, or null
        const wchar_t* message;
    };
    // The first three are refused for their content and must not leave a backup behind. The last
    // two have good content and fail while writing, which has its own message.
    const Case cases[] = {
        {"not INI", "\x7f" "ELF binary stuff\n", nullptr, L"MatrixImportErr"},
        {"no known key", "[KBconfig]\n0_0=9999\n0_1=-3\n", nullptr, L"MatrixImportErr"},
        {"another section", "[Other]\n0_0=4\n", nullptr, L"MatrixImportErr"},
        {"backup cannot be written", good, "KBConfig_back.ini", L"MatrixCopyErr"},
        {"matrix cannot be written", good, "KBconfig.ini", L"MatrixCopyErr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed for each case, so that a backup found afterwards can only come from this one.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(m_config + "KBConfig_back.ini");
        // Writes name the device folder as the page does (relative to the program folder).
        const std::string failing =
            c.failingWrite ? "KeyboardVorn/TalqK104/Config/" + std::string(c.failingWrite) + ".tmp"
                           : std::string();
        // Returning false makes the write fail. The match is on part of the temporary file's path,
        // so the case for KBconfig.ini still lets the backup, KBConfig_back.ini, be written first.
        // An empty name lets every write through.
        SetAtomicWriteHookForTests([failing](const std::string& temp) {
            return failing.empty() || temp.find(failing) == std::string::npos;
        });
        // Write uses a plain stream, so the hook does not affect the test's own file.
        m_dialogs.open = {Utf8ToDui(Write("m.ini", c.text))};
        Command(L"ImportMatrix");
        SetAtomicWriteHookForTests({});
        // The message names the file and the reason.
        const CDuiString said = TakeMessage();
        EXPECT_NE(said.Find(L"m.ini"), -1) << WideToUtf8(said.GetData());
        EXPECT_NE(said.Find(Page().GetText(c.message)), -1) << WideToUtf8(said.GetData());
        EXPECT_EQ(Slurp(matrix), old);
        // Not checked when a write is made to fail: if only the matrix write fails, the backup may
        // already be there.
        if (!c.failingWrite) EXPECT_FALSE(std::filesystem::exists(m_config + "KBConfig_back.ini"));
        EXPECT_TRUE(KBPageProbe::Model(Page()).slotKeyMaps == slots);
        EXPECT_EQ(AnyWrites(*m_sim), 0);
    }
}

TEST_F(KBMenuTest, AnUnknownMenuItemChangesNothing) {
    const std::string p0 = Slurp(ProfileFile(0)), feature = Slurp(m_config + "DeviceFeature.ini");
    const auto slots = KBPageProbe::Model(Page()).slotKeyMaps;
    // A file is ready to be picked, so a command wrongly taken for an import would get as far as
    // reading it.
    m_dialogs.open = {Utf8ToDui(Write("x.KB.Config", "{}"))};
    // The name ends like a real item, so item names must match as a whole.
    Command(L"Reimport");
    EXPECT_EQ(Slurp(ProfileFile(0)), p0);
    EXPECT_EQ(Slurp(m_config + "DeviceFeature.ini"), feature);
    EXPECT_TRUE(KBPageProbe::Model(Page()).slotKeyMaps == slots);
    EXPECT_EQ(AnyWrites(*m_sim), 0);
    // No dialog was opened either: the fake records the filter when it is asked, and this one is
    // new for the test.
    EXPECT_TRUE(m_dialogs.lastFilter.IsEmpty());
}

TEST(KBMenuDocument, SingleProfileIsFoundOnlyAsAMemberOfAnObject) {
    const struct {
        // What counts is the member's presence, so a null value is still found. An object inside a
        // list is not searched, and a string with the same text is no member.
        json value;
        bool found;
    } cases[] = {
        {json{{"SingleProfile", 1}}, true},
        {json{{"SingleProfile", nullptr}}, true},
        {json::object(), false},
        {json::array({json{{"SingleProfile", 1}}}), false},
        {json("SingleProfile"), false},
        {json(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindSingleProfile(c.value) != c.value.end(), c.found) << c.value.dump();
}
