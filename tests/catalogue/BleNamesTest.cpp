// The encrypted name list: good files, wrong keys, tampering, and what reaches the name text.
#include <filesystem>

#include <gtest/gtest.h>

#include "CatalogBuilder.h"
#include "device/BleNames.h"
#include "device/FindDev.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "tests/platform/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Shared by Seal's default and by the settings file written in NamesJoinedByCommas, so a list
// sealed without naming a passphrase is one the finder can open.
const std::string kPassphrase = "TalqNameList2026Ble0";
const std::string kIv = "0123456789abcdef";

// The IV is fixed so that a given text seals to the same bytes on each run. With a random one, a
// damaged last block could now and then happen to end in valid padding, and the rejection cases
// would fail by chance.
std::string Seal(const std::string& plain, const std::string& passphrase = kPassphrase) {
    return catalogue::EncryptNameList(plain, passphrase, kIv);
}

}  // namespace

TEST(NameList, DecryptsWhatTheBuildToolSealed) {
    FileDecryptor d;
    // The lengths sit on the block edges: nothing, less than one 16-byte block, exactly one, and
    // 6250 whole blocks. Where the text fills its last block, the padding needs a further block of
    // its own.
    for (const std::string& plain :
         {std::string(), std::string("x"), std::string(16, 'a'), std::string(100000, 'b')}) {
        auto out = d.Decrypt(Seal(plain), kPassphrase);
        ASSERT_TRUE(out) << plain.size();
        EXPECT_EQ(*out, plain);
    }
    // A random IV by default, kept in front.
    EXPECT_NE(catalogue::EncryptNameList("a", kPassphrase).substr(0, 16),
              catalogue::EncryptNameList("a", kPassphrase).substr(0, 16));
}

TEST(NameList, RejectsWhatItCannotTrust) {
    // The text is 23 bytes, so it pads to 32 and seals to 48 with the IV. Cutting 3 bytes leaves
    // 29 after the IV, which is no multiple of 16.
    const std::string good = Seal(R"({"bleString":["A","B"]})");
    std::string badPadding = good;
    badPadding.back() ^= 0x01;  // the last block decrypts to other padding bytes
    std::string badIv = good;
    badIv[0] ^= 0x01;  // changes only the first plaintext block: still decrypts, other text
    const struct {
        const char* name;
        std::string sealed;
        std::string passphrase;
    } cases[] = {
        {"wrong passphrase", good, "TalqNameList2026Ble1"},
        {"bad padding", badPadding, kPassphrase},
        {"shorter than the IV", good.substr(0, 15), kPassphrase},
        {"IV alone", good.substr(0, 16), kPassphrase},
        {"ciphertext not a whole block", good.substr(0, good.size() - 3), kPassphrase},
        {"empty", "", kPassphrase},
    };
    FileDecryptor d;
    for (const auto& c : cases) EXPECT_FALSE(d.Decrypt(c.sealed, c.passphrase)) << c.name;
    // The padding sits in the second block, which a changed IV doesn't touch, so a result comes
    // back. The same decryptor has just failed on each case above, so this also shows that a
    // failure doesn't spoil it for the next call.
    auto changed = d.Decrypt(badIv, kPassphrase);
    ASSERT_TRUE(changed);
    EXPECT_NE(*changed, R"({"bleString":["A","B"]})");
}

TEST(NameList, NamesJoinedByCommas) {
    // The names are joined up to the first element that isn't a string, so "C" after the 5 is
    // dropped. The tampered file keeps 20 bytes, the IV and 4 more, which is not a whole block.
    const struct {
        const char* name;
        std::string file;  // empty: no file
        std::string names;
    } cases[] = {
        {"two names", Seal(R"({"bleString":["A","B"]})"), "A,B"},
        {"empty array", Seal(R"({"bleString":[]})"), ""},
        {"no member", Seal(R"({"other":["A"]})"), ""},
        {"not an object", Seal(R"(["A"])"), ""},
        {"missing file", "", ""},
        {"a number after a name keeps the name", Seal(R"({"bleString":["A",5,"C"]})"), "A"},
        {"bad JSON", Seal(R"({"bleString":["A")"), ""},
        {"wrong passphrase", Seal(R"({"bleString":["A"]})", "other"), ""},
        {"tampered", Seal(R"({"bleString":["A"]})").substr(0, 20), ""},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps an earlier list from being found by the "missing file"
        // case.
        TempDir dir;
        FindDevPaths paths;
        paths.nameList = dir / "ble.json";
        paths.settingsFile = dir / "Set.ini";
        paths.logFile = dir / "file_error.txt";
        IniWriteString(paths.settingsFile, "Device", "NameListPassphrase", kPassphrase);
        if (!c.file.empty()) {
            ASSERT_TRUE(WriteFileAtomic(paths.nameList, c.file));
        }
        FindDev finder(paths);
        // The return value is 0 even when the list is missing or can't be decrypted; such a
        // failure shows here only as empty BleNames.
        EXPECT_EQ(finder.LoadBleNames(), 0) << c.name;
        EXPECT_EQ(finder.BleNames, c.names) << c.name;
        // The plaintext never lands on disk.
        EXPECT_FALSE(fs::exists(paths.nameList + ".temp")) << c.name;
    }
}

TEST(NameList, DecryptFileOutputPaths) {
    TempDir dir;
    const std::string plain = R"({"bleString":["A"]})";
    ASSERT_TRUE(WriteFileAtomic(dir / "ble.json", Seal(plain)));
    FileDecryptor d;
    // With the same path for input and output, the text goes to that path plus ".temp" and the
    // sealed input stays as it was, which the second call relies on.
    EXPECT_TRUE(d.DecryptFile(dir / "ble.json", dir / "ble.json", kPassphrase));
    EXPECT_EQ(ReadFileBytes(dir / "ble.json.temp").value_or(""), plain);
    EXPECT_TRUE(d.DecryptFile(dir / "ble.json", dir / "out.txt", kPassphrase));
    EXPECT_EQ(ReadFileBytes(dir / "out.txt").value_or(""), plain);
    EXPECT_FALSE(fs::exists(dir / "out.txt.temp"));

    // A failure leaves no output behind, not even part of it.
    ASSERT_TRUE(WriteFileAtomic(dir / "bad.json", Seal(std::string(50000, 'x')).substr(0, 40000)));
    // The cut leaves 39984 bytes after the IV, exactly 2499 blocks, so the length passes. Only the
    // end gives it away: the last block holds text where padding belongs, after all the earlier
    // blocks have decrypted well.
    EXPECT_FALSE(d.DecryptFile(dir / "bad.json", dir / "bad.out", kPassphrase));
    EXPECT_FALSE(fs::exists(dir / "bad.out"));
    EXPECT_FALSE(d.DecryptFile(dir / "none.json", dir / "none.out", kPassphrase));
    EXPECT_FALSE(fs::exists(dir / "none.out"));
}

// The shipped rules file is what the catalogue source gives.
TEST(CatalogueTool, ShippedUdevRulesMatchTheCatalogue) {
    // TALQ_SOURCE_DIR must be set in the environment, since a std::string can't be built from the
    // null that getenv otherwise returns.
    const std::string root = std::getenv("TALQ_SOURCE_DIR");
    auto src = ReadFileBytes(root + "/tools/catalogue/Ndevice.source.json");
    auto rules = ReadFileBytes(root + "/tools/catalogue/70-talq.rules");
    ASSERT_TRUE(src && rules);
    const nlohmann::json catalog = nlohmann::json::parse(*src);
    EXPECT_EQ(catalogue::CheckCatalogSource(catalog), "");
    // Compared byte for byte, so a change to the catalogue source that alters the rules needs the
    // rules file generated again. The lines below are spelled out so that a generator and a file
    // that go wrong together are still noticed.
    EXPECT_EQ(*rules, catalogue::MakeUdevRules(catalog));
    for (const char* line :
         {"ATTRS{idVendor}==\"3a7c\", ATTRS{idProduct}==\"4b01\", TAG+=\"uaccess\"",
          "ATTRS{idVendor}==\"3a7c\", ATTRS{idProduct}==\"4b02\", TAG+=\"uaccess\"",
          "ATTRS{idVendor}==\"3a7c\", ATTRS{idProduct}==\"4d01\", TAG+=\"uaccess\"",
          // the keyboard paired over Bluetooth LE
          "KERNELS==\"0005:3A7C:*\", TAG+=\"uaccess\""})
        EXPECT_NE(rules->find(line), std::string::npos) << line;
}

TEST(CatalogueTool, SourceChecks) {
    // Vid may list several ids separated by commas, but a trailing comma is refused, as is a digit
    // outside hexadecimal. Each text is well-formed JSON, so parse succeeds and only the content
    // check decides.
    const struct {
        const char* json;
        bool ok;
    } cases[] = {
        {R"({"NDevice":[{"DevType":2,"Pid":"0x4B01","Vid":"0x3A7C"}]})", true},
        {R"({"NDevice":[{"DevType":2,"Pid":"0x4B01","Vid":"0x3A7C,0x1234"}]})", true},
        {R"({"NDevice":[{"DevType":2,"Pid":"0x4B01"}]})", false},
        {R"({"NDevice":[{"DevType":2,"Pid":"4B0G","Vid":"0x3A7C"}]})", false},
        {R"({"NDevice":[{"DevType":2,"Pid":"0x4B01","Vid":"0x3A7C,"}]})", false},
        {R"({"NDevice":[{"Pid":"0x4B01","Vid":"0x3A7C"}]})", false},
        {R"({"NDevice":[{"DevType":2,"Pid":"0x4B01","Vid":"0x3A7C","Padding":[1]}]})", false},
        {R"({"NDevice":{}})", false},
        {R"([])", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalogue::CheckCatalogSource(nlohmann::json::parse(c.json)).empty(), c.ok)
            << c.json;
}
