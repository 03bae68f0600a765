// The zip-item layer: result codes for good and bad archives, and item names that try to leave
// the target folder.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "CatalogBuilder.h"
#include "device/ZipItem.h"
#include "platform/Files.h"
#include "tests/platform/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Default for the archives of MakeArchive and the password that opens them again.
const std::string kPassword = "TalqCatalog#2026!";

// The file is a.zip in the given folder, so a test that needs a second archive at the same time
// has to write it under another name itself. EXPECT is used because the ASSERT macros need a
// function returning void.
std::string MakeArchive(const TempDir& dir,
                        const std::vector<std::pair<std::string, std::string>>& items,
                        const std::string& password = kPassword) {
    const std::string path = dir / "a.zip";
    std::string error;
    EXPECT_TRUE(catalogue::WriteArchive(path, items, password, &error)) << error;
    return path;
}

// The fallback text keeps a missing file apart from an empty one.
std::string Slurp(const std::string& path) {
    return ReadFileBytes(path).value_or("<missing>");
}

}  // namespace

TEST(ZipItem, ExtractsEncryptedItemsBelowTheBaseFolder) {
    TempDir dir;
    const std::string zip =
        MakeArchive(dir, {{"Ndevice.json", "{\"NDevice\":[]}"}, {"sub/b.txt", "bee"}});
    HZIP hz = OpenZip(zip, kPassword);
    ASSERT_NE(hz, nullptr);
    ASSERT_EQ(SetUnzipBaseDir(hz, dir / "out"), ZR_OK);
    ZIPENTRY e;
    // Index -1 asks about the archive as a whole: the entry's index then holds the number of
    // items, here 2.
    ASSERT_EQ(GetZipItem(hz, -1, e), ZR_OK);
    EXPECT_EQ(e.index, 2);
    // After the loop the entry still describes item 1, which is what the checks on the name and on
    // the size of 3 bytes ("bee") look at. Neither "out" nor "out/sub" exists beforehand, so
    // extracting has to create them.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(GetZipItem(hz, i, e), ZR_OK);
        EXPECT_EQ(UnzipItem(hz, i, e.name), ZR_OK) << e.name;
    }
    EXPECT_EQ(e.name, "sub/b.txt");
    EXPECT_EQ(e.unc_size, 3);
    EXPECT_EQ(Slurp(dir / "out/Ndevice.json"), "{\"NDevice\":[]}");
    EXPECT_EQ(Slurp(dir / "out/sub/b.txt"), "bee");
    EXPECT_EQ(CloseZip(hz), ZR_OK);
}

TEST(ZipItem, ReplacesAnOlderFile) {
    TempDir dir;
    const std::string zip = MakeArchive(dir, {{"x.json", "new"}});
    // The old content is longer than the new one, so writing over it without cutting the file
    // would leave a tail behind "new". Being read-only must not stop the replacement either.
    ASSERT_TRUE(WriteFileAtomic(dir / "x.json", "older and longer"));
    fs::permissions(dir / "x.json", fs::perms::owner_read);
    HZIP hz = OpenZip(zip, kPassword);
    ASSERT_NE(hz, nullptr);
    SetUnzipBaseDir(hz, dir.path());
    EXPECT_EQ(UnzipItem(hz, 0, "x.json"), ZR_OK);
    EXPECT_EQ(Slurp(dir / "x.json"), "new");
    CloseZip(hz);
}

TEST(ZipItem, ResultCodes) {
    TempDir dir;
    // The text has to be nearly incompressible: 100000 equal bytes would deflate to a tiny item,
    // and the damage at 5000 to 5099 would miss the compressed data. The fixed seed gives the same
    // bytes in each run, and the shift keeps the high byte, the less regular part of such a
    // generator.
    std::string noise(100000, '\0');
    unsigned seed = 12345;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    const std::string good = MakeArchive(dir, {{"a.txt", noise}});
    const std::string plain = dir / "plain.zip";
    // An empty password writes the item without encryption.
    ASSERT_TRUE(catalogue::WriteArchive(plain, {{"a.txt", "abc"}}, "", nullptr));
    ASSERT_TRUE(WriteFileAtomic(dir / "junk.zip", "this is not an archive at all, not even close"));

    // Flip bytes inside the compressed data: the check byte still passes, inflating or the
    // CRC does not.
    std::string bytes = Slurp(good);
    std::string damaged = bytes;
    for (size_t i = 5000; i < 5100; ++i) damaged[i] ^= 0x5A;
    ASSERT_TRUE(WriteFileAtomic(dir / "damaged.zip", damaged));
    // A zip archive keeps its directory at the end, so the first half cannot even be opened.
    ASSERT_TRUE(WriteFileAtomic(dir / "cut.zip", bytes.substr(0, bytes.size() / 2)));

    // The item list can be read without the password, so a wrong or missing one shows only on
    // extraction, never on opening. A password given for an unencrypted item is ignored. The last
    // column means nothing when opening fails.
    const struct {
        const char* name;
        std::string path;
        std::string password;
        int open;   // result of opening
        int unzip;  // result of extracting item 0 (when opened)
    } cases[] = {
        {"good", good, kPassword, ZR_OK, ZR_OK},
        {"wrong password", good, "not the password!", ZR_OK, ZR_PASSWORD},
        {"no password", good, "", ZR_OK, ZR_PASSWORD},
        {"unencrypted item with a password", plain, kPassword, ZR_OK, ZR_OK},
        {"missing archive", dir / "none.zip", kPassword, ZR_NOFILE, 0},
        {"not an archive", dir / "junk.zip", kPassword, ZR_CORRUPT, 0},
        {"truncated archive", dir / "cut.zip", kPassword, ZR_CORRUPT, 0},
    };
    for (const auto& c : cases) {
        HZIP hz = OpenZip(c.path, c.password);
        EXPECT_EQ(ZipLastResult(), c.open) << c.name;
        if (c.open != ZR_OK) {
            EXPECT_EQ(hz, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(hz, nullptr) << c.name;
        SetUnzipBaseDir(hz, dir / "out");
        EXPECT_EQ(UnzipItem(hz, 0, "a.txt"), c.unzip) << c.name;
        EXPECT_EQ(ZipLastResult(), c.unzip) << c.name;
        if (c.unzip != ZR_OK) {
            EXPECT_FALSE(fs::exists(dir / "out/a.txt")) << c.name;
        }
        // All cases extract to the same place, so the file is removed or a later failing case
        // would find the good one's output. Removing a file that is not there is no error.
        fs::remove(dir / "out/a.txt");
        CloseZip(hz);
    }

    HZIP hz = OpenZip(dir / "damaged.zip", kPassword);
    ASSERT_NE(hz, nullptr);
    SetUnzipBaseDir(hz, dir / "out");
    const int r = UnzipItem(hz, 0, "a.txt");
    // Which of the three codes appears depends on where the damage is first noticed, so the test
    // settles for any of them.
    EXPECT_TRUE(r == ZR_FLATE || r == ZR_CORRUPT || r == ZR_PASSWORD) << std::hex << r;
    EXPECT_FALSE(fs::exists(dir / "out/a.txt"));
    // Nothing half-written stays behind.
    for (const auto& f : fs::directory_iterator(dir / "out")) ADD_FAILURE() << f.path();
    CloseZip(hz);
}

TEST(ZipItem, BadArgumentsAndDeadHandles) {
    TempDir dir;
    const std::string zip = MakeArchive(dir, {{"a.txt", "a"}});
    ZIPENTRY e;
    EXPECT_EQ(GetZipItem(nullptr, -1, e), ZR_ARGS);
    EXPECT_EQ(UnzipItem(nullptr, 0, "a.txt"), ZR_ARGS);
    EXPECT_EQ(CloseZip(nullptr), ZR_ARGS);

    HZIP hz = OpenZip(zip, kPassword);
    ASSERT_NE(hz, nullptr);
    // The archive has one item, so 0 is its only item index; 1 is the first beyond the end, and -2
    // lies below the special -1.
    for (int index : {1, -2, 1000}) {
        EXPECT_EQ(GetZipItem(hz, index, e), ZR_ARGS) << index;
        EXPECT_EQ(UnzipItem(hz, index, "a.txt"), ZR_ARGS) << index;
    }
    ASSERT_EQ(CloseZip(hz), ZR_OK);
    // A closed handle is no longer an unzip handle; it is never dereferenced.
    EXPECT_EQ(GetZipItem(hz, 0, e), ZR_NOTUNZIP);
    EXPECT_EQ(UnzipItem(hz, 0, "a.txt"), ZR_NOTUNZIP);
    EXPECT_EQ(CloseZip(hz), ZR_NOTUNZIP);
    EXPECT_EQ(ZipLastResult(), ZR_NOTUNZIP);
}

TEST(ZipItem, NamesNeverLeaveTheBaseFolder) {
    // Whatever stands before a ".." is dropped as a whole instead of climbing one level: "a/b/.."
    // gives an empty name, not "a". Backslashes count as separators, drive letters and leading
    // slashes go, and a final slash stays because it marks a folder.
    const struct {
        const char* raw;
        const char* safe;
    } names[] = {
        {"C:\\Windows\\x.txt", "Windows/x.txt"},
        {"\\\\server\\x.txt", "server/x.txt"},
        {"/etc/passwd", "etc/passwd"},
        {"a/../b.txt", "b.txt"},
        {"a\\..\\b.txt", "b.txt"},
        {"a/..\\b/c.txt", "b/c.txt"},
        {"../../x.txt", "x.txt"},
        {"a/b/..", ""},
        {"./a//b/./c.txt", "a/b/c.txt"},
        {"dir/", "dir/"},
        {"..", ""},
        {"", ""},
    };
    for (const auto& n : names) EXPECT_EQ(SanitizeZipItemName(n.raw), n.safe) << n.raw;

    TempDir dir;
    const std::string zip =
        MakeArchive(dir, {{"../../escape.txt", "x"}, {"/abs.txt", "y"}, {"a/..", "z"}});
    HZIP hz = OpenZip(zip, kPassword);
    ASSERT_NE(hz, nullptr);
    // The base lies two levels below the test folder, so an uncleaned "../../escape.txt" would
    // land exactly where the check below looks for it.
    fs::create_directories(dir / "base/inner");
    SetUnzipBaseDir(hz, dir / "base/inner");
    ZIPENTRY e;
    ASSERT_EQ(GetZipItem(hz, 0, e), ZR_OK);
    EXPECT_EQ(e.name, "escape.txt");
    // The raw name is passed on purpose: UnzipItem has to clean its target itself and may not
    // count on the caller using the name from GetZipItem.
    EXPECT_EQ(UnzipItem(hz, 0, "../../escape.txt"), ZR_OK);
    EXPECT_TRUE(fs::exists(dir / "base/inner/escape.txt"));
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    EXPECT_EQ(UnzipItem(hz, 1, "/abs.txt"), ZR_OK);
    EXPECT_TRUE(fs::exists(dir / "base/inner/abs.txt"));
    // A name with nothing left is not written at all.
    EXPECT_EQ(UnzipItem(hz, 2, "a/.."), ZR_NOFILE);

    // A link planted below the base folder does not carry an item outside it.
    fs::create_directory_symlink(dir.path(), dir / "base/inner/link");
    // The index picks the item and the name picks the target, so item 1 is sent through the link
    // here.
    EXPECT_EQ(UnzipItem(hz, 1, "link/abs.txt"), ZR_NOFILE);
    EXPECT_FALSE(fs::exists(dir / "abs.txt"));
    CloseZip(hz);
}

TEST(ZipItem, TargetThatCannotBeCreated) {
    TempDir dir;
    const std::string zip = MakeArchive(dir, {{"f/a.txt", "a"}});
    // A file already has the name of the folder that "f/a.txt" needs, so the folder cannot be made
    // and the target cannot be opened.
    ASSERT_TRUE(WriteFileAtomic(dir / "f", "a file where a folder is wanted"));
    HZIP hz = OpenZip(zip, kPassword);
    ASSERT_NE(hz, nullptr);
    SetUnzipBaseDir(hz, dir.path());
    EXPECT_EQ(UnzipItem(hz, 0, "f/a.txt"), ZR_NOFILE);
    CloseZip(hz);
}
