// Saving off the UI thread: order, coalescing, failures, flushing and whole files; and the
// store handing its saves to the saver.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "macro/MacroSaver.h"
#include "tests/macro/MacroTestSupport.h"

namespace {

// A writer that records every write and can hold the saver's thread inside a write until the
// test opens the gate.
class GatedWriter {
public:
    MacroSaver::FileWriter Writer() {
        return [this](const std::string& path, const std::string& bytes) {
            std::unique_lock lock(mutex_);
            writes_.emplace_back(path, bytes);
            if (!entered_) {
                entered_ = true;
                enteredPromise_.set_value();
            }
            open_.wait(lock, [this] { return gateOpen_; });
            return failPath_.empty() || path != failPath_;
        };
    }
    void WaitUntilInside() { enteredPromise_.get_future().wait(); }
    void OpenGate() {
        {
            std::lock_guard lock(mutex_);
            gateOpen_ = true;
        }
        open_.notify_all();
    }
    void FailFor(std::string path) {
        std::lock_guard lock(mutex_);
        failPath_ = std::move(path);
    }
    std::vector<std::pair<std::string, std::string>> Writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable open_;
    bool gateOpen_ = false;
    bool entered_ = false;
    std::promise<void> enteredPromise_;
    std::string failPath_;
    std::vector<std::pair<std::string, std::string>> writes_;
};

struct Failures {
    std::mutex mutex;
    std::vector<MacroSaveFailure> list;
    MacroSaver::FailureHandler Handler() {
        return [this](const MacroSaveFailure& f) {
            std::lock_guard lock(mutex);
            list.push_back(f);
        };
    }
    std::vector<MacroSaveFailure> Take() {
        std::lock_guard lock(mutex);
        return list;
    }
};

using Writes = std::vector<std::pair<std::string, std::string>>;

TEST(MacroSaver, WritesInOrderAndDropsSavesOvertakenByANewerOne) {
    GatedWriter gate;
    MacroSaver saver({}, gate.Writer());
    saver.Save("a", "a1");
    gate.WaitUntilInside();  // a1 is being written; the rest wait
    saver.Save("a", "a2");
    saver.Save("b", "b1");
    saver.Save("a", "a3");  // a2 is dropped; a3 queues behind b1
    saver.Save("c", "c1");
    saver.Save("c", "c2");
    gate.OpenGate();
    saver.Flush();
    EXPECT_EQ(gate.Writes(), (Writes{{"a", "a1"}, {"b", "b1"}, {"a", "a3"}, {"c", "c2"}}));
    EXPECT_EQ(saver.WritesDone(), 4u);
    EXPECT_EQ(saver.SavesDropped(), 2u);
}

TEST(MacroSaver, FailedWritesAreReportedAndTheSaverGoesOn) {
    TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    std::filesystem::create_directories(dir / "locked");
    Failures failures;
    struct Target {
        const char* what;
        std::string path;
    };
    std::vector<Target> targets = {
        {"folder missing", dir / "missing/macroConfig.json"},
        {"target is a folder", dir / "folder"},
    };
    // A read-only folder stops everyone but the superuser.
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_exec);
    if (::geteuid() != 0) targets.push_back({"read-only folder", dir / "locked/macroConfig.json"});
    {
        MacroSaver saver(failures.Handler());
        for (const Target& t : targets) saver.Save(t.path, "text");
        saver.Save(dir / "good.json", "written");
        saver.Flush();
        EXPECT_EQ(saver.WritesDone(), 1u);
    }
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all);
    const auto list = failures.Take();
    ASSERT_EQ(list.size(), targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(targets[i].what);
        EXPECT_EQ(list[i].path, targets[i].path);
        EXPECT_NE(list[i].reason.find("cannot write"), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    EXPECT_EQ(ReadFileBytes(dir / "good.json").value_or(""), "written");
}

TEST(MacroSaver, EverythingHandedOverIsWrittenBeforeItStops) {
    TempDir dir;
    const std::string path = dir / "lib.json";
    {
        MacroSaver saver;
        for (int i = 0; i < 50; ++i) saver.Save(path, "version " + std::to_string(i));
    }  // no Flush: the destructor owes it
    EXPECT_EQ(ReadFileBytes(path).value_or(""), "version 49");
}

TEST(MacroSaver, ReadersNeverSeeAPartOfAFile) {
    TempDir dir;
    const std::string path = dir / "lib.json";
    const std::string texts[] = {std::string(300'000, 'a') + "end", std::string(200'000, 'b')};
    ASSERT_TRUE(WriteFileAtomic(path, texts[0]));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, reads{0};
    std::thread reader([&] {
        while (!done) {
            const std::string seen = ReadFileBytes(path).value_or("");
            if (seen != texts[0] && seen != texts[1]) ++torn;
            ++reads;
        }
    });
    {
        MacroSaver saver;
        for (int i = 0; i < 40; ++i) {
            saver.Save(path, texts[i % 2]);
            saver.Flush();
        }
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
    // A write cut short before its rename (a crash there) leaves the previous whole file.
    Failures failures;
    SetAtomicWriteHookForTests([](const std::string&) { return false; });
    {
        MacroSaver saver(failures.Handler());
        saver.Save(path, "never lands");
    }
    SetAtomicWriteHookForTests(nullptr);
    EXPECT_EQ(ReadFileBytes(path).value_or(""), texts[1]);
    EXPECT_EQ(failures.Take().size(), 1u);
}

TEST(MacroSaver, KeepsTheOldFileAsideBeforeReplacingIt) {
    TempDir dir;
    const std::string path = dir / "lib.json";
    const std::string aside = dir / "lib.json.bad";
    ASSERT_TRUE(WriteFileAtomic(path, "unreadable"));
    GatedWriter gate;
    gate.FailFor(aside);
    gate.OpenGate();
    Failures failures;
    {
        MacroSaver saver(failures.Handler(), gate.Writer());
        // The copy cannot be made: the library is not replaced.
        saver.Save(path, "first", aside);
        saver.Flush();
        EXPECT_EQ(gate.Writes(), (Writes{{aside, "unreadable"}}));
        // The next save tries the copy again before it writes.
        gate.FailFor("");
        saver.Save(path, "second");
        saver.Flush();
        saver.Save(path, "third");
    }
    EXPECT_EQ(gate.Writes(), (Writes{{aside, "unreadable"},
                                     {aside, "unreadable"},
                                     {path, "second"},
                                     {path, "third"}}));
    const auto list = failures.Take();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, path);
    EXPECT_NE(list[0].reason.find(aside), std::string::npos);
}

// Buffers readied on the saver's thread come back with their room; a write returns its buffer
// for the next text.
TEST(MacroSaver, PreparedBuffersHaveTheirRoom) {
    TempDir dir;
    MacroSaver saver;
    saver.Prepare(1 << 20);
    saver.Flush();
    std::string first = saver.TakeBuffer();
    std::string second = saver.TakeBuffer();
    EXPECT_GE(first.capacity(), 1u << 20);
    EXPECT_GE(second.capacity(), 1u << 20);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(saver.TakeBuffer().capacity(), std::string().capacity());  // two at the most
    first.assign(1000, 'x');
    saver.Save(dir.path() + "/a.json", std::move(first));
    saver.Flush();
    EXPECT_GE(saver.TakeBuffer().capacity(), 1u << 20);
}

// With every spare in use, the save of the same path that still waits lends its buffer to the
// next text and is dropped; the write after it carries the newest text.
TEST(MacroSaver, AWaitingSaveLendsItsBufferToTheNextText) {
    GatedWriter gate;
    MacroSaver saver({}, gate.Writer());
    saver.Save("a", "a1");
    gate.WaitUntilInside();
    saver.Save("a", std::string(5000, '2'));
    saver.Save("b", "b1");
    EXPECT_TRUE(saver.TakeBuffer("c").empty());  // nothing of c waits
    std::string text = saver.TakeBuffer("a");
    EXPECT_TRUE(text.empty());
    EXPECT_GE(text.capacity(), 5000u);
    EXPECT_EQ(saver.SavesDropped(), 1u);
    text = "a3";
    saver.Save("a", std::move(text));
    gate.OpenGate();
    saver.Flush();
    EXPECT_EQ(gate.Writes(), (Writes{{"a", "a1"}, {"b", "b1"}, {"a", "a3"}}));

    // The lent save's keep-aside copy is still made before the file is replaced.
    TempDir dir;
    const std::string path = dir.path() + "/lib.json", aside = dir.path() + "/lib.json.bad";
    ASSERT_TRUE(WriteFileAtomic(path, "old"));
    GatedWriter held;
    MacroSaver second({}, held.Writer());
    second.Save("x", "x1");
    held.WaitUntilInside();
    second.Save(path, "new1", aside);
    text = second.TakeBuffer(path);
    text = "new2";
    second.Save(path, std::move(text));
    held.OpenGate();
    second.Flush();
    EXPECT_EQ(held.Writes(), (Writes{{"x", "x1"}, {aside, "old"}, {path, "new2"}}));
}

// Texts made on the saver's thread keep their turn among texts handed over whole, and a save
// overtaken by a newer one of its path is never made at all.
TEST(MacroSaver, TextsBuiltOnTheSaversThreadKeepTheirTurn) {
    GatedWriter gate;
    MacroSaver saver({}, gate.Writer());
    std::atomic<int> built{0};
    const auto text = [&built](std::string t) {
        return [&built, t](std::string& out) {
            ++built;
            out = t;
        };
    };
    saver.SaveBuiltText("a", text("a1"));
    gate.WaitUntilInside();
    saver.SaveBuiltText("a", text("a2"));  // overtaken by a3
    saver.Save("b", "b1");
    saver.SaveBuiltText("a", text("a3"));
    saver.SaveBuiltText("c", text("c1"));
    gate.OpenGate();
    saver.Flush();
    EXPECT_EQ(gate.Writes(), (Writes{{"a", "a1"}, {"b", "b1"}, {"a", "a3"}, {"c", "c1"}}));
    EXPECT_EQ(built.load(), 3);
    EXPECT_EQ(saver.SavesDropped(), 1u);
}

// ---------------------------------------------------------------- the store's saves

class MacroBackgroundSaves : public MacroLibraryTest {
protected:
    void SetUp() override { SeedLibrary(); }
};

TEST_F(MacroBackgroundSaves, EditsReturnWhileTheWriteWaits) {
    auto gate = std::make_shared<GatedWriter>();
    store.StartBackgroundSaves(std::make_unique<MacroSaver>(
        MacroSaver::FailureHandler{}, [gate](const std::string& p, const std::string& b) {
            return gate->Writer()(p, b) && WriteFileAtomic(p, b);
        }));
    ASSERT_TRUE(store.AddGroup(L"One", 1));
    gate->WaitUntilInside();
    // The saver's thread is held inside the first write; the edits go on.
    ASSERT_TRUE(store.RenameGroup(2, L"Two"));
    ASSERT_TRUE(store.AddMacro(2, -1, L"Fresh"));
    ASSERT_TRUE(store.LoadEditBuffer(0, 0));
    ASSERT_TRUE(store.InsertMacroEvent(0, 0, 0, {0x04, L"A", 1, 10}));
    const std::string inMemory = store.SerializedDoc();
    gate->OpenGate();
    store.FlushSaves();
    EXPECT_EQ(LibraryBytes(), inMemory);
    // The three edits behind the first write were written once.
    EXPECT_EQ(gate->Writes().size(), 2u);
    EXPECT_EQ(store.BackgroundSaver()->SavesDropped(), 2u);
}

TEST_F(MacroBackgroundSaves, LoadsAndImmediateSavesWaitForTheBackground) {
    store.StartBackgroundSaves(MacroSaver::FailureHandler{});
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(store.RenameGroup(0, L"Name " + CDuiString(std::to_wstring(i))));
    // A load reads what the last edit left.
    ASSERT_TRUE(store.LoadMacroConfig());
    EXPECT_EQ(store.groups[0].GrpName, L"Name 19");
    // An immediate save is never overtaken by an older one still waiting.
    ASSERT_TRUE(store.RenameGroup(0, L"Background"));
    store.groups[1].GrpName = L"Immediate";
    store.RebuildMacroJson();
    ASSERT_TRUE(store.SaveMacroConfig());
    store.FlushSaves();
    CMacroStore reread(dir.path());
    ASSERT_TRUE(reread.LoadMacroConfig());
    EXPECT_EQ(reread.groups[0].GrpName, L"Background");
    EXPECT_EQ(reread.groups[1].GrpName, L"Immediate");
}

TEST_F(MacroBackgroundSaves, AFailedWriteIsReportedAndTheNextSaveCarriesTheChange) {
    Failures failures;
    store.StartBackgroundSaves(failures.Handler());
    const std::string before = LibraryBytes();
    SetAtomicWriteHookForTests([](const std::string&) { return false; });
    EXPECT_TRUE(store.AddGroup(L"Lost for now", 1));  // handed over: the edit itself is done
    store.FlushSaves();
    SetAtomicWriteHookForTests(nullptr);
    const auto list = failures.Take();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, store.LibraryPath());
    EXPECT_EQ(LibraryBytes(), before);
    ASSERT_TRUE(store.RenameGroup(0, L"Again"));
    store.FlushSaves();
    EXPECT_EQ(LibraryJson()["MacroGrpInfo"].size(), 3u);
}

TEST_F(MacroBackgroundSaves, AnUnreadableLibraryIsKeptBeforeTheFirstSave) {
    WriteLibrary(std::string("{ broken"));
    store.StartBackgroundSaves(MacroSaver::FailureHandler{});
    EXPECT_FALSE(store.LoadMacroConfig());
    ASSERT_TRUE(store.AddGroup(L"New", 1));
    store.FlushSaves();
    EXPECT_EQ(ReadFileBytes(store.BadCopyPath()).value_or(""), "{ broken");
    EXPECT_EQ(LibraryJson()["MacroGrpInfo"].size(), 3u);
}

TEST_F(MacroBackgroundSaves, ACopyTheBackgroundCouldNotMakeIsMadeByTheNextImmediateSave) {
    WriteLibrary(std::string("{ broken"));
    auto refuse = std::make_shared<std::atomic<bool>>(true);
    const std::string bad = store.BadCopyPath();
    Failures failures;
    store.StartBackgroundSaves(std::make_unique<MacroSaver>(
        failures.Handler(), [refuse, bad](const std::string& p, const std::string& b) {
            if (p == bad && *refuse) return false;
            return WriteFileAtomic(p, b);
        }));
    EXPECT_FALSE(store.LoadMacroConfig());
    ASSERT_TRUE(store.AddGroup(L"New", 1));
    store.FlushSaves();
    EXPECT_EQ(failures.Take().size(), 1u);
    EXPECT_EQ(LibraryBytes(), "{ broken");  // not replaced while its copy is missing
    *refuse = false;
    ASSERT_TRUE(store.SaveMacroConfig());
    EXPECT_EQ(ReadFileBytes(bad).value_or(""), "{ broken");
    EXPECT_EQ(LibraryJson()["MacroGrpInfo"].size(), 3u);
    // The copy is made once: later saves leave it alone.
    ASSERT_TRUE(store.RenameGroup(0, L"Later"));
    store.FlushSaves();
    EXPECT_EQ(ReadFileBytes(bad).value_or(""), "{ broken");
}

TEST_F(MacroBackgroundSaves, TheStoreFlushesWhenItGoes) {
    {
        CMacroStore s(dir.path());
        ASSERT_TRUE(s.LoadMacroConfig());
        s.StartBackgroundSaves(MacroSaver::FailureHandler{});
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(s.AddGroup(L"G", 0));
    }
    EXPECT_EQ(LibraryJson()["MacroGrpInfo"].size(), 12u);
}

// Every kind of edit, handed to the background, reaches the file byte for byte as the
// synchronous save writes the same library: the edit's snapshot shares the groups it left alone
// and copies the ones it changed. Each edit is checked on its own (the file after it), and the
// whole series again in one burst with nothing waited for in between.
TEST_F(MacroBackgroundSaves, EveryKindOfEditReachesTheFileAsTheImmediateSaveWritesIt) {
    const struct {
        const char* what;
        std::function<MacroResult(CMacroStore&)> edit;
    } edits[] = {
        {"add a group at the end", [](CMacroStore& s) { return s.AddGroup(L"Third", 1); }},
        {"add a group in front", [](CMacroStore& s) { return s.AddGroup(L"First", -1); }},
        {"rename a group", [](CMacroStore& s) { return s.RenameGroup(1, L"Desk"); }},
        {"add a macro", [](CMacroStore& s) { return s.AddMacro(2, 0, L"Fresh"); }},
        {"rename a macro", [](CMacroStore& s) { return s.RenameMacro(1, 1, L"Glue"); }},
        {"insert a step",
         [](CMacroStore& s) {
             return s.InsertMacroEvent(1, 0, 1, {0x05, L"B", 2, 15});
         }},
        {"change a step",
         [](CMacroStore& s) {
             return s.ChangeMacroEvent(1, 0, 0, {0x07, L"D", 1, 40});
         }},
        {"delete a step", [](CMacroStore& s) { return s.DeleteMacroEvent(1, 0, 2); }},
        {"repeat until click",
         [](CMacroStore& s) { return s.SetLoopMode(2, 0, MacroLoopMode::UntilClick, 1); }},
        {"repeat times",
         [](CMacroStore& s) { return s.SetLoopMode(2, 1, MacroLoopMode::Times, 7); }},
        {"delete a macro", [](CMacroStore& s) { return s.DeleteMacro(2, 0); }},
        {"delete a group", [](CMacroStore& s) { return s.DeleteGroup(0); }},
        {"a recording",
         [](CMacroStore& s) {
             s.LoadEditBuffer(0, 1);
             s.BeginRecording();
             s.RecordKeyEvent(kMsgKeyDown, 0x1E);
             s.RecordKeyEvent(kMsgKeyUp, 0x1E);
             return s.FinishRecording(0, 1);
         }},
        {"delete the groups one by one",
         [](CMacroStore& s) {
             while (s.groups.size() > 1) {
                 MacroResult r = s.DeleteGroup(0);
                 if (!r) return r;
             }
             return s.DeleteGroup(0);
         }},
        {"a group into the empty library", [](CMacroStore& s) { return s.AddGroup(L"Again", 0); }},
    };
    const std::string seeded = LibraryBytes();
    // Right after the load the groups an edit leaves alone come from the file as read; after a
    // save of the document as a whole they are copies taken from it.
    enum class Mode { OneByOne, Burst, AfterAWholeSave };
    for (Mode mode : {Mode::OneByOne, Mode::Burst, Mode::AfterAWholeSave}) {
        const bool burst = mode == Mode::Burst;
        SCOPED_TRACE(burst                       ? "in one burst"
                     : mode == Mode::OneByOne ? "one by one"
                                              : "one by one, after a save of the whole document");
        ASSERT_TRUE(WriteFileAtomic(store.LibraryPath(), seeded));
        CMacroStore s(dir.path());
        ASSERT_TRUE(s.LoadMacroConfig());
        s.StartBackgroundSaves(MacroSaver::FailureHandler{});
        if (mode == Mode::AfterAWholeSave) ASSERT_TRUE(s.SaveMacroConfigInBackground());
        for (const auto& e : edits) {
            ASSERT_TRUE(e.edit(s)) << e.what;
            if (burst) continue;
            s.FlushSaves();
            EXPECT_EQ(LibraryBytes(), s.SerializedDoc()) << "after: " << e.what;
        }
        s.FlushSaves();
        EXPECT_EQ(LibraryBytes(), s.SerializedDoc());
        // The same library written at once, as before the saves left the UI thread.
        const std::string background = LibraryBytes();
        ASSERT_TRUE(s.SaveMacroConfig());
        EXPECT_EQ(LibraryBytes(), background);
    }
}

// A library read from a file the program did not write (another layout, members it does not
// know, a repeated key, a GUID holding "-0", a byte order mark) reaches the file after each
// edit byte for byte as the immediate save writes the library in memory: the groups an edit
// leaves alone are written from the file as it was read.
TEST_F(MacroBackgroundSaves, LibrariesReadFromOtherTextsAreWrittenAsTheImmediateSaveWrites) {
    nlohmann::json odd = LibraryJson();
    odd["AVersion"] = 3;
    odd["Zone"] = {{"deep", {{"list", {1, -2, 1.5, 0.1, 1e300, -0.0, nullptr, true}}}}};
    odd["MacroGrpInfo"][0]["Colour"] = "blue \"sky\" \u00fc \U0001F600\n";
    odd["MacroGrpInfo"][1]["MacroInfo"][0]["Note"] = {{"weights", {-7, 2.25, 18446744073709551615u}}};
    std::string repeated = LibraryBytes();
    const std::string guid = "\"GrpGuid\": \"G-GAMES\"";
    ASSERT_NE(repeated.find(guid), std::string::npos);
    repeated.replace(repeated.find(guid), guid.size(),
                     "\"GrpGuid\": \"lost\", \"GrpGuid\": \"{8C1F-0A2B-11D0}\"");
    const struct {
        const char* what;
        std::string text;
        bool unknownMembers;
    } files[] = {
        {"on one line, with members the program does not know", odd.dump(), true},
        {"with a repeated key and a GUID holding -0", repeated, false},
        {"behind a byte order mark", "\xEF\xBB\xBF" + odd.dump(2), true},
    };
    const struct {
        const char* what;
        std::function<MacroResult(CMacroStore&)> edit;
    } edits[] = {
        {"repeat until click",
         [](CMacroStore& s) { return s.SetLoopMode(1, 0, MacroLoopMode::UntilClick, 1); }},
        {"rename a group", [](CMacroStore& s) { return s.RenameGroup(0, L"Desk"); }},
        {"add a group in front", [](CMacroStore& s) { return s.AddGroup(L"First", -1); }},
        {"delete a group", [](CMacroStore& s) { return s.DeleteGroup(2); }},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        WriteLibrary(f.text);
        CMacroStore s(dir.path());
        ASSERT_TRUE(s.LoadMacroConfig());
        s.StartBackgroundSaves(MacroSaver::FailureHandler{});
        for (const auto& e : edits) {
            ASSERT_TRUE(e.edit(s)) << e.what;
            s.FlushSaves();
            EXPECT_EQ(LibraryBytes(), s.SerializedDoc()) << "after: " << e.what;
        }
        if (f.unknownMembers) {
            const nlohmann::json file = LibraryJson();
            EXPECT_EQ(file["Zone"], odd["Zone"]);
            EXPECT_EQ(file["MacroGrpInfo"][1]["Colour"], odd["MacroGrpInfo"][0]["Colour"]);
        }
        const std::string background = LibraryBytes();
        ASSERT_TRUE(s.SaveMacroConfig());
        EXPECT_EQ(LibraryBytes(), background);
    }
}

// The UI thread's part of an edit does not grow with the library: the first edit after a large
// library is read costs what a later one costs (the groups it leaves alone are not copied
// first), and an edit of a macro in one large group costs what it costs in a small group (the
// group's other macros are not copied). Timed on the UI thread's own clock, which a busy
// machine does not stretch.
TEST_F(MacroBackgroundSaves, AnEditCostsTheUiThreadTheSameWhateverTheLibrarysShape) {
    constexpr int kMacros = 240;
    const auto threadMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    // Reads a library of kMacros macros in groups of perGroup, then changes the repeat rule of
    // a macro in the middle, then of others: the first edit's time and the later ones'.
    const auto edits = [&](int perGroup) {
        std::vector<MacroGroupRecord> library;
        for (int g = 0; g < kMacros / perGroup; ++g) {
            MacroGroupRecord grp;
            grp.GrpGuid = CMacroStore::NewGuidString();
            grp.GrpName = CDuiString(L"Group ") + CDuiString(std::to_wstring(g));
            for (int m = 0; m < perGroup; ++m) {
                std::vector<Step> steps;
                for (int i = 0; i < 200; ++i)
                    steps.push_back({static_cast<std::uint8_t>(4 + i % 26),
                                     static_cast<std::uint8_t>(1 + i % 2), 20 + i});
                grp.MacroInfo.push_back(MakeMacro(L"", L"Macro", steps));
                grp.MacroInfo.back().MacroGuid = CMacroStore::NewGuidString();
            }
            library.push_back(grp);
        }
        store.groups = library;
        store.RebuildMacroJson();
        EXPECT_TRUE(store.SaveMacroConfig());
        CMacroStore s(dir.path());
        EXPECT_TRUE(s.LoadMacroConfig());
        s.StartBackgroundSaves(MacroSaver::FailureHandler{});
        std::vector<double> times;
        for (int k = 0; k < 9; ++k) {
            const int at = (kMacros / 2 + k * 37) % kMacros;
            const double t0 = threadMs();
            EXPECT_TRUE(s.SetLoopMode(at / perGroup, at % perGroup, MacroLoopMode::UntilClick, 1));
            times.push_back(threadMs() - t0);
        }
        s.FlushSaves();
        EXPECT_EQ(LibraryBytes(), s.SerializedDoc());
        return times;
    };
    std::vector<double> small = edits(2);
    const double first = small.front();
    std::sort(small.begin() + 1, small.end());
    const double median = small[small.size() / 2 + 1];
    const double bound = 4 * median + 1.0;
    EXPECT_LT(first, bound) << "first " << first << " ms, later " << median << " ms";
    std::vector<double> oneGroup = edits(kMacros);
    for (std::size_t k = 0; k < oneGroup.size(); ++k)
        EXPECT_LT(oneGroup[k], bound) << "edit " << k << " in one group of " << kMacros;
}

// Members of the file the program does not know stay where they are, at the top and in the
// groups the edits leave alone or change.
TEST_F(MacroBackgroundSaves, UnknownMembersSurviveEditsInTheBackground) {
    nlohmann::json doc = LibraryJson();
    doc["AVersion"] = 3;
    doc["ZNote"] = "kept";
    doc["MacroGrpInfo"][0]["Colour"] = "blue";
    doc["MacroGrpInfo"][1]["Colour"] = "red";
    WriteLibrary(doc);
    ASSERT_TRUE(store.LoadMacroConfig());
    store.StartBackgroundSaves(MacroSaver::FailureHandler{});
    ASSERT_TRUE(store.RenameGroup(1, L"Play"));
    ASSERT_TRUE(store.AddGroup(L"Middle", 0));
    store.FlushSaves();
    const nlohmann::json file = LibraryJson();
    EXPECT_EQ(file["AVersion"], 3);
    EXPECT_EQ(file["ZNote"], "kept");
    EXPECT_EQ(file["MacroGrpInfo"][0]["Colour"], "blue");
    EXPECT_FALSE(file["MacroGrpInfo"][1].contains("Colour"));
    EXPECT_EQ(file["MacroGrpInfo"][2]["Colour"], "red");
    EXPECT_EQ(LibraryBytes(), store.SerializedDoc());
}

// Changes made to the document from outside (a page's rebuild, a restored copy) reach the file
// with the next save, also with groups whose snapshots were shared before.
TEST_F(MacroBackgroundSaves, ChangesFromOutsideReachTheNextSave) {
    store.StartBackgroundSaves(MacroSaver::FailureHandler{});
    ASSERT_TRUE(store.RenameGroup(0, L"Before"));  // snapshots of both groups exist now
    store.groups[1].GrpName = L"Outside";
    store.RebuildMacroJson();
    ASSERT_TRUE(store.RenameGroup(0, L"After"));
    store.FlushSaves();
    EXPECT_EQ(LibraryJson()["MacroGrpInfo"][1]["GrpName"], NameToJson(L"Outside"));
    const nlohmann::json kept = store.doc;
    ASSERT_TRUE(store.RenameGroup(1, L"Changed"));
    store.doc = kept;
    ASSERT_TRUE(store.SaveMacroConfigInBackground());
    store.FlushSaves();
    EXPECT_EQ(LibraryJson()["MacroGrpInfo"][1]["GrpName"], NameToJson(L"Outside"));
    EXPECT_EQ(LibraryBytes(), store.SerializedDoc());
}

}  // namespace
