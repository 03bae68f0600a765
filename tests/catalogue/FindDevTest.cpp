// The device finder: loading the catalogue archive, matching records to present collections,
// and arrival and removal, against a chosen backend and against the simulator.
#include <filesystem>
#include <functional>
#include <fstream>

#include <gtest/gtest.h>

#include "CatalogBuilder.h"
#include "FakeHid.h"
#include "device/FindDev.h"
#include "device/HotPlug.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "sim/Simulator.h"
#include "tests/platform/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Packs the test archives and is also written to Set.ini by default, so the finder can open what
// Archive() writes unless a test changes one of the two sides.
const std::string kPassword = "TalqCatalog#2026!";
const std::string kPassphrase = "TalqNameList2026Ble0";

// A program folder with settings, a catalogue archive built from text and an optional log.
struct ProgramFolder {
    // The paths below all point into this folder, so it has to live as long as any finder that
    // uses them.
    TempDir dir;
    FindDevPaths paths;

    // The password for the settings is a parameter so that a test can make it disagree with the
    // archive. Neither the archive nor the log is created here: a bare ProgramFolder stands for a
    // program with no archive and with logging off.
    explicit ProgramFolder(const std::string& settingsPassword = kPassword) {
        fs::create_directories(dir / "res/Home/Icons");
        paths.archive = dir / "res/Home/Icons/Ndevice.zip";
        paths.iconsFolder = dir / "res/Home/Icons";
        paths.extracted = dir / "res/Home/Icons/Ndevice.json";
        paths.nameList = dir / "res/Home/Icons/ble.json";
        paths.logFile = dir / "res/file_error.txt";
        paths.settingsFile = dir / "res/Set.ini";
        IniWriteString(paths.settingsFile, "Device", "CatalogPassword", settingsPassword);
        IniWriteString(paths.settingsFile, "Device", "NameListPassphrase", kPassphrase);
    }
    // The default item name is the one paths.extracted points to; another name gives an archive
    // without a catalogue. An ASSERT in a helper returns only from the helper, so after a failed
    // write the calling test still goes on.
    void Archive(const std::string& json, const std::string& password = kPassword,
                 const std::string& item = "Ndevice.json") {
        ASSERT_TRUE(catalogue::WriteArchive(paths.archive, {{item, json}}, password, nullptr));
    }
    // Packs the plain catalogue from the source tree under the test password. TALQ_SOURCE_DIR must
    // be set when the tests run, because a std::string cannot be built from a null pointer.
    void ShippedArchive() {
        auto src = ReadFileBytes(std::string(std::getenv("TALQ_SOURCE_DIR")) +
                                 "/tools/catalogue/Ndevice.source.json");
        ASSERT_TRUE(src);
        Archive(*src);
    }
};

// The fallback text keeps a missing log apart from an empty one.
std::string Log(const ProgramFolder& p) {
    return ReadFileBytes(p.paths.logFile).value_or("<none>");
}

// With check 1 the product name of a collection must equal one of the names; with 0 the names are
// ignored. The vendor is fixed, so tests vary only the product ID and the names.
DeviceRecord Record(int pid, std::vector<CDuiString> names, int check = 1) {
    DeviceRecord r;
    r.DevType = 2;
    r.Pid = pid;
    r.Vids = {0x3A7C};
    r.DevNames = std::move(names);
    r.DevCmpStr = check;
    return r;
}

// Only the IDs in the name matter to the finder; "node" is a filler for the device node after
// them. The device type keeps its default, which the finder accepts.
DEV_BROADCAST_DEVICEINTERFACE Broadcast(int vid, int pid) {
    DEV_BROADCAST_DEVICEINTERFACE b;
    b.dbcc_name = DeviceInterfaceName(vid, pid, "node");
    return b;
}

}  // namespace

TEST(FindDevCatalog, LoadsTheShippedCatalogueAndOpensPresentDevices) {
    // The devices are plugged in before the load because loading the catalogue also opens whatever
    // is present at that moment.
    ScopedSimulator sim;
    sim->AddDevice(SimDeviceKind::Keyboard);
    sim->AddDevice(SimDeviceKind::Mouse);
    ProgramFolder p;
    p.ShippedArchive();
    FindDev finder(p.paths);
    finder.LoadDeviceCatalog();
    ASSERT_EQ(finder.Records.size(), 3u);
    // Three records give two names: the list holds distinct type names, so it cannot be indexed by
    // record number.
    EXPECT_EQ(finder.TypeNames, (std::vector<CDuiString>{L"Keyboard", L"Mouse"}));
    EXPECT_EQ(finder.Records[0].Connected, 1);
    EXPECT_EQ(finder.Records[1].Connected, 0);  // no dongle plugged
    EXPECT_EQ(finder.Records[2].Connected, 1);
    EXPECT_TRUE(IsHidHandleOpen(finder.Records[0].ReadHandle));
    EXPECT_TRUE(IsHidHandleOpen(finder.Records[0].WriteHandle));
    // The input capabilities come from the vendor-defined collection the record reads from, not
    // from the ordinary keyboard collection of the same device.
    EXPECT_EQ(finder.Records[0].InputCaps.usagePage, 0xFF00);
    EXPECT_EQ(finder.Records[0].DevicePath, CDuiString(L"SIM:KEYBOARD#COL02"));
    // The extracted copy stays until the next start.
    EXPECT_TRUE(fs::exists(p.paths.extracted));
}

// A start after a complete unpack reads the catalogue from the unpacked items and leaves them
// and the log alone; any change to the archive or to an item unpacks again.
TEST(FindDevCatalog, AnUnchangedArchiveIsNotUnpackedAgain) {
    // The two catalogues differ in their number of records, so the count after the second load
    // tells which one was read.
    const std::string first = R"({"NDevice":[{"DevType":2,"DevTypeString":"Keyboard"}]})";
    const std::string second =
        R"({"NDevice":[{"DevType":2,"DevTypeString":"Keyboard"},{"DevType":1,"DevTypeString":"Mouse"}]})";
    // Each change is made between two loads. An edited item is replaced by "{}", which holds no
    // devices, so the expected single record can only come from unpacking the archive again. The
    // file .unpacked in the icons folder is the record of the last complete unpack; without it the
    // items are not reused.
    const struct {
        const char* name;
        std::function<void(ProgramFolder&)> change;  // null: nothing changes
        size_t records;
        bool unpacked;
    } cases[] = {
        {"nothing changed", nullptr, 1, false},
        {"another archive", [&](ProgramFolder& p) { p.Archive(second); }, 2, true},
        {"the item edited", [](ProgramFolder& p) { WriteFileAtomic(p.paths.extracted, "{}"); }, 1, true},
        {"the item removed", [](ProgramFolder& p) { fs::remove(p.paths.extracted); }, 1, true},
        {"the record of the unpack removed",
         [](ProgramFolder& p) { fs::remove(p.paths.iconsFolder + "/.unpacked"); }, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSimulator sim;
        ProgramFolder p;
        p.Archive(first);
        FindDev once(p.paths);
        once.LoadDeviceCatalog();
        ASSERT_EQ(once.Records.size(), 1u);
        // An empty std::function converts to false, so the first case goes straight to the second
        // load.
        if (c.change) c.change(p);
        // The log is created only now, and a missing log is not created by a load, so whatever
        // differs from the 50 dots was written by the second load.
        ASSERT_TRUE(WriteFileAtomic(p.paths.logFile, std::string(50, '.')));

        // A new finder on the same paths stands for the next start of the program; what it knows
        // of the first load comes from the disk.
        FindDev again(p.paths);
        again.LoadDeviceCatalog();
        EXPECT_EQ(again.Records.size(), c.records);
        EXPECT_EQ(again.TypeNames.front(), CDuiString(L"Keyboard"));
        EXPECT_TRUE(fs::exists(p.paths.extracted));
        // An unpack writes its lines over the log's start; reading the items writes none.
        EXPECT_EQ(Log(p) != std::string(50, '.'), c.unpacked) << Log(p);
    }
}

TEST(FindDevCatalog, FailuresLeaveTheCatalogueEmptyAndLogTheReason) {
    // Only the start of the log is compared, since the text after "GetLastError:" is not fixed by
    // the test. In "bad third entry" the last object has no DevType: reading stops there but keeps
    // the two records before it, hence 2. In "malformed JSON" the first entry is complete and
    // still gives no record, because the text does not parse as a whole.
    const struct {
        const char* name;
        std::function<void(ProgramFolder&)> setup;
        const char* logStart;
        size_t records;
    } cases[] = {
        {"no archive", [](ProgramFolder&) {}, "[1] ERROR:512\n", 0},
        {"not an archive",
         [](ProgramFolder& p) {
             WriteFileAtomic(p.paths.archive, "garbage, not a zip archive at all");
         },
         "[1] ERROR:1792\n", 0},
        {"wrong password",
         [](ProgramFolder& p) { p.Archive(R"({"NDevice":[{"DevType":1}]})", "another password!"); },
         "[2.1]ERROR:GetLastError:", 0},
        {"malformed JSON", [](ProgramFolder& p) { p.Archive(R"({"NDevice":[{"DevType":1},)"); },
         "[2.1]ERROR:GetLastError:", 0},
        {"bad third entry",
         [](ProgramFolder& p) {
             p.Archive(R"({"NDevice":[{"DevType":1},{"DevType":2},{"Pid":1}]})");
         },
         "[2.1]ERROR:GetLastError:", 2},
        {"item under another name",
         [](ProgramFolder& p) {
             p.Archive(R"({"NDevice":[{"DevType":1}]})", kPassword, "other.json");
         },
         "[2.1]ERROR:GetLastError:", 0},
    };
    for (const auto& c : cases) {
        ScopedSimulator sim;
        ProgramFolder p;
        // The filler is longer than the expected lines, so an unchanged length of 200 shows that
        // the log is overwritten in place and neither cut nor extended.
        ASSERT_TRUE(WriteFileAtomic(p.paths.logFile, std::string(200, '.')));
        c.setup(p);
        FindDev finder(p.paths);
        finder.LoadDeviceCatalog();
        EXPECT_EQ(finder.Records.size(), c.records) << c.name;
        const std::string log = Log(p);
        // rfind with position 0 can match only at the very start, which makes this a "starts with"
        // test.
        EXPECT_EQ(log.rfind(c.logStart, 0), 0u) << c.name << ": " << log;
        // Written over the start of the file, not truncated.
        EXPECT_EQ(log.size(), 200u) << c.name;
    }
}

TEST(FindDevCatalog, WrongPasswordIsLoggedAsSuch) {
    ScopedSimulator sim;
    // Here the settings hold the wrong password and the archive the usual one, the reverse of the
    // "wrong password" case above.
    ProgramFolder p("not the password!");
    p.Archive(R"({"NDevice":[{"DevType":1}]})");
    ASSERT_TRUE(WriteFileAtomic(p.paths.logFile, std::string(100, ' ')));
    FindDev finder(p.paths);
    finder.LoadDeviceCatalog();
    EXPECT_TRUE(finder.Records.empty());
    // The line is searched for anywhere in the log because a "[2.1]" line comes before it.
    EXPECT_NE(Log(p).find("[2.2] ERROR:zrt:4096\n"), std::string::npos) << Log(p);
}

// A damaged archive whose catalogue item unpacks to a folder: the load fails with its log line
// instead of ending the program, and the next load with a good archive reads the devices again.
TEST(FindDevCatalog, AFolderInPlaceOfTheItemIsAFailedLoadAndIsClearedNextTime) {
    const std::string good = R"({"NDevice":[{"DevType":2,"DevTypeString":"Keyboard"}]})";
    // An item name ending in a slash is a folder entry. The last case has no such entry, but
    // unpacking its file creates the folder Ndevice.json all the same. That file holds a valid
    // catalogue, so an empty result also shows that nothing inside the folder is taken for the
    // catalogue.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> items;
    } cases[] = {
        {"an empty folder", {{"Ndevice.json/", ""}}},
        {"a folder with a file in it", {{"Ndevice.json/", ""}, {"Ndevice.json/x", "junk"}}},
        {"only the file in the folder", {{"Ndevice.json/catalog", good}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSimulator sim;
        ProgramFolder p;
        ASSERT_TRUE(WriteFileAtomic(p.paths.logFile, std::string(200, '.')));
        // Archive() packs a single item, so the archives with two items are written directly.
        ASSERT_TRUE(catalogue::WriteArchive(p.paths.archive, c.items, kPassword, nullptr));
        FindDev bad(p.paths);
        bad.LoadDeviceCatalog();
        EXPECT_TRUE(bad.Records.empty());
        // The unpack itself may succeed here; the failure shows when the item is to be read, which
        // is why a different line is expected than for a bad password.
        EXPECT_NE(Log(p).find("[3] ERROR\n"), std::string::npos) << Log(p);

        // The folder from the failed load still stands where the item belongs. The next load has
        // to clear it away, with any content, before it can write a file of that name.
        p.Archive(good);
        FindDev next(p.paths);
        next.LoadDeviceCatalog();
        ASSERT_EQ(next.Records.size(), 1u) << Log(p);
        EXPECT_EQ(next.Records[0].DevType, 2);
        EXPECT_TRUE(fs::is_regular_file(p.paths.extracted));
    }
}

TEST(FindDevCatalog, ClearingTheItemsPlaceStaysInsideTheIconsFolder) {
    ScopedSimulator sim;
    ProgramFolder p;
    // What an earlier run left: a link named like the item, to a folder outside.
    TempDir outside;
    ASSERT_TRUE(WriteFileAtomic(outside / "keep.txt", "mine"));
    // Clearing the place of the item must remove the link itself. Following it would delete
    // keep.txt, which lies outside the icons folder.
    fs::create_directory_symlink(outside.path(), p.paths.extracted);
    p.Archive(R"({"NDevice":[{"DevType":1}]})");
    FindDev finder(p.paths);
    finder.LoadDeviceCatalog();
    EXPECT_EQ(finder.Records.size(), 1u);
    EXPECT_EQ(ReadFileBytes(outside / "keep.txt").value_or(""), "mine");
    // symlink_status does not follow links, so this fails if the link is still there and merely
    // leads to a file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p.paths.extracted)));
}

TEST(FindDevCatalog, WithoutALogFileNothingIsCreated) {
    ScopedSimulator sim;
    ProgramFolder p;
    // One finder serves both loads: the first fails for want of an archive, the second succeeds.
    // The log stays absent on both ways, and a failed load does not keep the same object from
    // loading later.
    FindDev finder(p.paths);
    finder.LoadDeviceCatalog();
    EXPECT_FALSE(fs::exists(p.paths.logFile));
    p.ShippedArchive();
    finder.LoadDeviceCatalog();
    EXPECT_EQ(finder.Records.size(), 3u);
    EXPECT_FALSE(fs::exists(p.paths.logFile));
}

TEST(FindDevMatching, CollectionsAndProductNames) {
    using C = HidCollectionInfo;
    // A match needs two collections of the same product: one on usage page 0xFF00 to read from and
    // one on 0xFF01 to write to. The other entries each break one condition: the keyboard page,
    // the product ID, the usage, or the case of the product name.
    const C in = FakeHid::Collection("/dev/hidraw1#col02", 0x3A7C, 0x4B01, L"B", 0xFF00);
    const C out = FakeHid::Collection("/dev/hidraw1#col03", 0x3A7C, 0x4B01, L"B", 0xFF01);
    const C kbd = FakeHid::Collection("/dev/hidraw1#col01", 0x3A7C, 0x4B01, L"B", 0x0001, 6);
    const C inLower = FakeHid::Collection("/dev/hidraw2#col01", 0x3A7C, 0x4B01, L"b", 0xFF00);
    const C outLower = FakeHid::Collection("/dev/hidraw2#col02", 0x3A7C, 0x4B01, L"b", 0xFF01);
    const C otherPid = FakeHid::Collection("/dev/hidraw3#col01", 0x3A7C, 0x4B02, L"B", 0xFF00);
    const C otherUsage = FakeHid::Collection("/dev/hidraw4#col01", 0x3A7C, 0x4B01, L"B", 0xFF00, 2);
    // Cases with a false "opens" have at most half of a usable pair. For example, {otherPid, out}
    // offers a read collection of product 0x4B02 and a write collection of 0x4B01, which must not
    // be combined. readPath is looked at only when the record opens.
    const struct {
        const char* name;
        std::vector<C> present;
        int check;
        bool opens;
        const char* readPath;
    } cases[] = {
        {"read collection first", {kbd, in, out}, 1, true, "/dev/hidraw1#col02"},
        {"write collection first", {out, kbd, in}, 1, true, "/dev/hidraw1#col02"},
        {"only the read collection", {kbd, in}, 1, false, ""},
        {"only the write collection", {out}, 1, false, ""},
        {"product name differs in case", {inLower, outLower}, 1, false, ""},
        {"no name check accepts any product", {inLower, outLower}, 0, true, "/dev/hidraw2#col01"},
        {"other product ID", {otherPid, out}, 1, false, ""},
        {"vendor page with another usage", {otherUsage, out}, 1, false, ""},
    };
    for (const auto& c : cases) {
        auto fake = std::make_shared<FakeHid>();
        fake->collections = c.present;
        // The finder reaches HID devices through the installed backend, so the fake must be in
        // place before OpenDevice runs. The test keeps its own pointer to ask afterwards which
        // handles are open.
        ScopedBackend scope(fake);
        FindDev finder;
        // The collections carry the product name "B", the second in the list, so a match also
        // shows that the names after the first are tried.
        DeviceRecord r = Record(0x4B01, {L"A", L"B"}, c.check);
        EXPECT_EQ(finder.OpenDevice(r), c.opens) << c.name;
        EXPECT_EQ(r.Connected, c.opens ? 1 : 0) << c.name;
        if (c.opens) {
            EXPECT_EQ(fake->PathOf(r.ReadHandle), c.readPath) << c.name;
            // Two open handles are the read and the write collection; the keyboard collection of
            // the same device is not held open.
            EXPECT_EQ(fake->OpenCount(), 2u) << c.name;
        } else {
            EXPECT_EQ(fake->OpenCount(), 0u) << c.name << ": a lone collection stays closed";
        }
    }
}

TEST(FindDevMatching, OnlyTheFirstHundredCollectionsAreLookedAt) {
    auto fake = std::make_shared<FakeHid>();
    // The fillers have vendor and product 1 and can never match; they only push the real pair to
    // places 101 and 102.
    for (int i = 0; i < 100; ++i)
        fake->collections.push_back(
            FakeHid::Collection("/dev/x" + std::to_string(i), 1, 1, L"", 1));
    fake->collections.push_back(FakeHid::Collection("/dev/a#1", 0x3A7C, 0x4B01, L"A", 0xFF00));
    fake->collections.push_back(FakeHid::Collection("/dev/a#2", 0x3A7C, 0x4B01, L"A", 0xFF01));
    ScopedBackend scope(fake);
    FindDev finder;
    DeviceRecord r = Record(0x4B01, {L"A"});
    EXPECT_FALSE(finder.OpenDevice(r));
    // With one filler less the pair stands at places 100 and 101. The read collection is now
    // within reach but the write collection is not, and half a pair is no match.
    fake->collections.erase(fake->collections.begin());
    EXPECT_FALSE(finder.OpenDevice(r));
    // Now 97 fillers remain and the pair stands at 98 and 99, inside the first hundred. The same
    // record opens although it failed twice before.
    fake->collections.erase(fake->collections.begin(), fake->collections.begin() + 2);
    EXPECT_TRUE(finder.OpenDevice(r));
}

TEST(FindDevMatching, CollectionThatCannotBeOpenedGivesNoMatch) {
    auto fake = std::make_shared<FakeHid>();
    fake->collections = {FakeHid::Collection("/dev/a#1", 0x3A7C, 0x4B01, L"A", 0xFF00),
                         FakeHid::Collection("/dev/a#2", 0x3A7C, 0x4B01, L"A", 0xFF01)};
    // Only the write collection refuses to open. The count of zero below means that a read handle
    // opened for the pair must be closed again when its partner fails.
    fake->refuse = {"/dev/a#2"};
    ScopedBackend scope(fake);
    FindDev finder;
    DeviceRecord r = Record(0x4B01, {L"A"});
    EXPECT_FALSE(finder.OpenDevice(r));
    EXPECT_EQ(fake->OpenCount(), 0u);
}

TEST(FindDevChange, InterfaceNames) {
    // The IDs are four hexadecimal digits each, in either case, and the text after them may be
    // absent. A name cut one digit short or holding a letter such as G is refused as a whole. The
    // IDs are compared only for accepted names.
    const struct {
        std::wstring name;
        bool ok;
        int vid, pid;
    } cases[] = {
        {L"\\\\?\\HID#VID_3A7C&PID_4B01#7&1", true, 0x3A7C, 0x4B01},
        {L"\\\\?\\HID#VID_3a7c&PID_4d01", true, 0x3A7C, 0x4D01},
        {L"\\\\?\\HID#VID_3A7C&PID_4B0", false, 0, 0},  // one short of the IDs
        {L"abcd", false, 0, 0},
        {L"", false, 0, 0},
        {L"\\\\?\\USB#VIX_3A7C&PID_4B01#", false, 0, 0},
        {L"\\\\?\\HID#VID_3A7G&PID_4B01#", false, 0, 0},
    };
    for (const auto& c : cases) {
        int vid = 0, pid = 0;
        EXPECT_EQ(ParseDeviceInterfaceName(c.name, vid, pid), c.ok);
        if (c.ok) {
            EXPECT_EQ(vid, c.vid);
            EXPECT_EQ(pid, c.pid);
        }
    }
    // The builder writes upper-case digits and puts the device node after the '#', in the form
    // that the parser above accepts.
    EXPECT_EQ(DeviceInterfaceName(0x3A7C, 0x4B01, "/dev/hidraw2"),
              L"\\\\?\\HID#VID_3A7C&PID_4B01#/dev/hidraw2");
}

TEST(FindDevChange, ArrivalAndRemovalThroughPolling) {
    ScopedSimulator sim;
    FindDev finder;
    finder.Records = {Record(0x4B01, {L"Talq K104 Keyboard"}), Record(0x4D01, {L"Talq M8 Mouse"})};
    finder.Records[1].DevType = 1;
    std::vector<std::pair<WPARAM, int>> changes;  // event, result
    // The monitor only reports; the finder decides. Its result is kept with the event so that the
    // test can see both whether a change was reported and whether a record took it. PollOnce is
    // called without Start, so no other thread touches this list.
    HotPlug hot([&](WPARAM event, const DEV_BROADCAST_DEVICEINTERFACE& b) {
        changes.push_back({event, finder.OnDeviceChange(event, &b)});
    });
    hot.PollOnce();  // learns that nothing is there
    SimDevice& kb = sim->AddDevice(SimDeviceKind::Keyboard);
    hot.PollOnce();
    // One keyboard gives one arrival, although the finder opens two of its collections.
    ASSERT_EQ(changes, (std::vector<std::pair<WPARAM, int>>{{kDeviceArrival, 1}}));
    EXPECT_EQ(finder.ChangeFlag, 0);
    EXPECT_EQ(finder.Records[0].Connected, 1);
    EXPECT_EQ(finder.Records[1].Connected, 0);
    // Copied now because the removal resets the handle in the record. The copy is used below to
    // show that the old handle can no longer be read.
    const HidHandle read = finder.Records[0].ReadHandle;

    hot.PollOnce();  // nothing new
    EXPECT_EQ(changes.size(), 1u);

    sim->Unplug(kb);
    hot.PollOnce();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], (std::pair<WPARAM, int>{kDeviceRemoveComplete, 1}));
    EXPECT_EQ(finder.ChangeFlag, 1);
    EXPECT_EQ(finder.Records[0].Connected, 0);
    EXPECT_EQ(finder.Records[0].RemovalMarker, 255);
    EXPECT_TRUE(finder.Records[0].DevicePath.IsEmpty());
    EXPECT_EQ(finder.Records[0].ReadHandle, kNoHidHandle);
    std::uint8_t buf[64];
    EXPECT_EQ(HidRead(read, buf, sizeof buf, 0), -1);

    // The same simulated device comes back, so the record cleared by the removal must be fit to
    // connect again.
    sim->Plug(kb);
    hot.PollOnce();
    EXPECT_EQ(changes.back(), (std::pair<WPARAM, int>{kDeviceArrival, 1}));
    EXPECT_EQ(finder.Records[0].Connected, 1);
}

// The two records are identical and one keyboard is present. Each arrival opens at most one
// record, the first that matches and is not yet connected, so two broadcasts are needed to connect
// both.
TEST(FindDevChange, ArrivalOpensTheFirstRecordNotYetConnected) {
    ScopedSimulator sim;
    FindDev finder;
    finder.Records = {Record(0x4B01, {L"Talq K104 Keyboard"}),
                      Record(0x4B01, {L"Talq K104 Keyboard"})};
    sim->AddDevice(SimDeviceKind::Keyboard);
    const auto b = Broadcast(0x3A7C, 0x4B01);
    EXPECT_EQ(finder.OnDeviceChange(kDeviceArrival, &b), 1);
    EXPECT_EQ(finder.Records[0].Connected, 1);
    EXPECT_EQ(finder.Records[1].Connected, 0);
    EXPECT_EQ(finder.OnDeviceChange(kDeviceArrival, &b), 1);
    EXPECT_EQ(finder.Records[1].Connected, 1);
    // Both are connected: a third arrival changes nothing.
    EXPECT_EQ(finder.OnDeviceChange(kDeviceArrival, &b), 0);
}

// The keyboard is present and would match the record, so each zero comes from the broadcast being
// refused and not from a missing device.
TEST(FindDevChange, IgnoredBroadcasts) {
    ScopedSimulator sim;
    sim->AddDevice(SimDeviceKind::Keyboard);
    FindDev finder;
    finder.Records = {Record(0x4B01, {L"Talq K104 Keyboard"})};
    DEV_BROADCAST_DEVICEINTERFACE shortName;
    shortName.dbcc_name = L"\\\\?";
    DEV_BROADCAST_DEVICEINTERFACE otherType = Broadcast(0x3A7C, 0x4B01);
    otherType.dbcc_devicetype = 3;
    // The product ID matches and the vendor does not; both are needed.
    const auto otherDevice = Broadcast(0x1234, 0x4B01);
    const auto good = Broadcast(0x3A7C, 0x4B01);
    EXPECT_EQ(finder.OnDeviceChange(kDeviceArrival, &shortName), 0);
    EXPECT_EQ(finder.OnDeviceChange(kDeviceArrival, &otherType), 0);
    EXPECT_EQ(finder.OnDeviceChange(kDeviceArrival, &otherDevice), 0);
    // The event is neither an arrival nor a completed removal, so even a broadcast with the right
    // IDs is ignored.
    EXPECT_EQ(finder.OnDeviceChange(0x0007, &good), 0);
    EXPECT_EQ(finder.OnDeviceChange(kDeviceArrival, nullptr), 0);
    EXPECT_EQ(finder.Records[0].Connected, 0);
}

// A removal names only vendor and product, and several interfaces can share them. The finder
// therefore has to look whether the pair it opened is still present before it drops a record.
TEST(FindDevChange, RemovalOfAnotherInterfaceLeavesTheRecordConnected) {
    auto fake = std::make_shared<FakeHid>();
    const auto in = FakeHid::Collection("/dev/hidraw1#col01", 0x3A7C, 0x4B01, L"A", 0xFF00);
    const auto out = FakeHid::Collection("/dev/hidraw1#col02", 0x3A7C, 0x4B01, L"A", 0xFF01);
    const auto extra = FakeHid::Collection("/dev/hidraw2#col01", 0x3A7C, 0x4B01, L"A", 0x0001, 6);
    fake->collections = {extra, in, out};
    ScopedBackend scope(fake);
    FindDev finder;
    finder.Records = {Record(0x4B01, {L"A"})};
    ASSERT_TRUE(finder.OpenDevice(finder.Records[0]));
    const auto b = Broadcast(0x3A7C, 0x4B01);
    // The extra keyboard interface has gone while the opened pair stays, so the removal concerns
    // no record and the result is 0.
    fake->collections = {in, out};
    EXPECT_EQ(finder.OnDeviceChange(kDeviceRemoveComplete, &b), 0);
    EXPECT_EQ(finder.Records[0].Connected, 1);
    EXPECT_EQ(fake->OpenCount(), 2u);  // no handles opened on the way
    // Now the reverse: the IDs are still present through the extra interface, but the opened pair
    // is gone. The record is dropped and both handles are closed.
    fake->collections = {extra};
    EXPECT_EQ(finder.OnDeviceChange(kDeviceRemoveComplete, &b), 1);
    EXPECT_EQ(finder.Records[0].Connected, 0);
    EXPECT_EQ(fake->OpenCount(), 0u);
}

TEST(HotPlugIds, HidIdText) {
    // The text is three hexadecimal fields: bus, vendor and product. An ID must fit 16 bits, so
    // 00013A7C is refused instead of being cut to 3A7C. Blanks and signs, which strtol would let
    // through, are refused too, as are an empty field and trailing text.
    const struct {
        const char* text;
        bool ok;
        int vid, pid;
    } cases[] = {{"0003:00003A7C:00004B01", true, 0x3A7C, 0x4B01},
                 {"0005:00003a7c:00004d01", true, 0x3A7C, 0x4D01},
                 {"0003:00003A7C", false, 0, 0},
                 {"0003:00013A7C:00004B01", false, 0, 0},
                 {"0003::00004B01", false, 0, 0},
                 {"0003: 3A7C:00004B01", false, 0, 0},
                 {"0003:00003A7C:00004B01 ", false, 0, 0},
                 {"0003:-0003A7C:00004B01", false, 0, 0},
                 {"", false, 0, 0}};
    for (const auto& c : cases) {
        int vid = 0, pid = 0;
        EXPECT_EQ(ParseHidId(c.text, vid, pid), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::make_pair(vid, pid), std::make_pair(c.vid, c.pid)) << c.text;
        }
    }
}

TEST(HotPlugThread, PollingThreadReportsAndStops) {
    ScopedSimulator sim;
    std::mutex m;
    std::condition_variable cv;
    std::vector<WPARAM> events;
    // The callback runs on the monitor's own thread here, so the list is guarded by the mutex and
    // the test is woken through the condition variable.
    HotPlug hot(
        [&](WPARAM e, const DEV_BROADCAST_DEVICEINTERFACE&) {
            std::lock_guard<std::mutex> lock(m);
            events.push_back(e);
            cv.notify_all();
        },
        10);
    ASSERT_TRUE(hot.Start(HotPlug::Mode::Poll));
    EXPECT_FALSE(hot.UsingUdev());
    sim->AddDevice(SimDeviceKind::Mouse);
    std::unique_lock<std::mutex> lock(m);
    // The predicate also covers an event that came before the wait began. The wait gives up the
    // mutex, without which the callback could not add its event; ten seconds is only the limit for
    // a failing run.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !events.empty(); }));
    EXPECT_EQ(events[0], kDeviceArrival);
    // The mutex must be free before Stop. Stop joins the monitor thread, and a callback waiting
    // for the mutex would keep that thread from ending.
    lock.unlock();
    hot.Stop();
}

// What the build put beside the program opens with the settings shipped in res/Set.ini.
TEST(FindDevCatalog, BuiltArchiveAndNameListOpenWithTheShippedSettings) {
    ScopedSimulator sim;
    sim->AddDevice(SimDeviceKind::KeyboardDongle);
    TempDir dir;
    fs::create_directories(dir / "Icons");
    // The archive is copied because loading unpacks beside it; the build's own folder stays as it
    // was. The name list is read in place.
    fs::copy_file(std::string(TALQ_BIN_DIR) + "/res/Home/Icons/Ndevice.zip",
                  dir / "Icons/Ndevice.zip");
    FindDevPaths paths;
    paths.archive = dir / "Icons/Ndevice.zip";
    paths.iconsFolder = dir / "Icons";
    paths.extracted = dir / "Icons/Ndevice.json";
    paths.nameList = std::string(TALQ_BIN_DIR) + "/res/Home/Icons/ble.json";
    paths.logFile = dir / "file_error.txt";
    paths.settingsFile = std::string(std::getenv("TALQ_SOURCE_DIR")) + "/res/Set.ini";
    FindDev finder(paths);
    EXPECT_EQ(finder.LoadBleNames(), 0);
    EXPECT_EQ(finder.BleNames, "Talq K104 BLE");
    finder.LoadDeviceCatalog();
    // Only the dongle is plugged in, so only the second record connects, the one that stays closed
    // in the test of the shipped catalogue.
    ASSERT_EQ(finder.Records.size(), 3u);
    EXPECT_EQ(finder.Records[0].Connected, 0);
    EXPECT_EQ(finder.Records[1].Connected, 1);
    EXPECT_EQ(finder.Records[2].Connected, 0);
    EXPECT_EQ(finder.Records[1].UITextName, CDuiString(L"Talq K104"));
}

// Whichever way it follows devices here, the monitor starts, and stopping joins its thread.
TEST(HotPlugThread, StartsAndStops) {
    for (HotPlug::Mode mode : {HotPlug::Mode::Auto, HotPlug::Mode::Udev}) {
        HotPlug hot([](WPARAM, const DEV_BROADCAST_DEVICEINTERFACE&) {});
        // Auto has to start on any machine. The result for Udev is left unchecked, so Stop must
        // also cope with a monitor that did not start.
        const bool started = hot.Start(mode);
        if (mode == HotPlug::Mode::Auto) {
            EXPECT_TRUE(started);
        }
        hot.Stop();
        hot.Stop();  // a second stop is harmless
    }
}
