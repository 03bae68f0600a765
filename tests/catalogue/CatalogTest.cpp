// Reading the catalogue JSON into records, and the catalogue source shipped with the program.
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "device/DeviceRecord.h"

namespace {

// Holds what one call of the reader left behind. Records and types are kept even when ok is false,
// so a test can count what was read before the failure.
struct Parsed {
    bool ok = false;
    std::vector<DeviceRecord> records;
    std::vector<CDuiString> types;
    std::string error;
};

// Starts from empty lists on each call, so the counts in a test come from its own text alone.
// Tests that need lists filled beforehand call ReadCatalogJson directly.
Parsed Parse(const std::string& text) {
    Parsed p;
    std::istringstream in(text);
    p.ok = ReadCatalogJson(in, p.records, p.types, &p.error);
    return p;
}

}  // namespace

TEST(CatalogJson, MissingKeysTakeTheirDefaults) {
    Parsed p = Parse(R"({"NDevice":[{"DevType":2}]})");
    ASSERT_TRUE(p.ok);
    // An assertion that ends the test here, since records[0] is read next.
    ASSERT_EQ(p.records.size(), 1u);
    const DeviceRecord& r = p.records[0];
    EXPECT_EQ(r.DevType, 2);
    EXPECT_EQ(r.Width, 100);
    EXPECT_EQ(r.Height, 100);
    EXPECT_EQ(r.DevCmpStr, 1);
    EXPECT_EQ(r.Pid, 0);
    EXPECT_TRUE(r.Vids.empty());
    EXPECT_EQ(r.RemovalMarker, 255);
    EXPECT_EQ(r.Connected, 0);
    EXPECT_EQ(r.Padding, (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(CatalogJson, FieldsAndLists) {
    Parsed p = Parse(R"({"NDevice":[{"DevType":1,"Pid":"0x4d01","Vid":"0x1234,abcd,,zz",
        "isUSB":1,"DevName":"A,,B","UITextName":"Maus \u00e9","DevFolder":"TalqM8",
        "DevTypeString":"Mouse","Width":7,"Height":8,"Padding":[1,2,3,4],"DevCmpStr":0,
        "DevNO":5,"Unknown":[1]}]})");
    ASSERT_TRUE(p.ok) << p.error;
    const DeviceRecord& r = p.records.at(0);
    EXPECT_EQ(r.Pid, 0x4D01);
    // An empty piece and an unreadable one are vendor ID 0.
    EXPECT_EQ(r.Vids, (std::vector<int>{0x1234, 0xABCD, 0, 0}));
    // The empty piece keeps its place as an empty name: "A,,B" gives three names, not two.
    EXPECT_EQ(r.DevNames, (std::vector<CDuiString>{L"A", L"", L"B"}));
    EXPECT_EQ(r.UITextName, CDuiString(L"Maus \u00e9"));
    EXPECT_EQ(r.DevFolder, CDuiString(L"TalqM8"));
    EXPECT_EQ(r.Padding, (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_EQ(r.DevCmpStr, 0);
    EXPECT_EQ(r.DevNO, 5);
    EXPECT_EQ(r.isUSB, 1);
}

TEST(CatalogJson, HexIds) {
    // The prefix may be missing or in either case, and spaces around the digits are dropped. The
    // rest must be hex digits to the end, so "12zz" gives 0 and not 0x12. A value above 0x7FFFFFFF
    // also gives 0, where a JSON number of that size is held at the limit instead.
    const struct {
        const char* text;
        int value;
    } cases[] = {{"0x3A7C", 0x3A7C}, {"3a7c", 0x3A7C}, {"0X10", 0x10},       {"", 0},
                 {"zz", 0},          {"-5", 0},        {"0xFFFFFFFFFFFF", 0},
                 {" abcd ", 0xABCD}, {"12zz", 0},      {"0x", 0},           {"7FFFFFFF", 0x7FFFFFFF},
                 {"80000000", 0}};
    for (const auto& c : cases) EXPECT_EQ(ParseHexId(c.text), c.value) << c.text;
}

TEST(CatalogJson, NumbersBeyondAnIntAreHeldAtItsLimits) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // The rows cover doubles and integers past the 64-bit range as well as the first value past an
    // int. 18446744073709551615 is the largest unsigned 64-bit number, and a plain cast would make
    // it -1. Fractions are cut towards zero, so -7.9 gives -7, and true and false count as 1 and
    // 0.
    const struct {
        const char* number;
        int value;
    } cases[] = {
        {"1e11", kMax},
        {"-1e11", kMin},
        {"1e300", kMax},
        {"100000000000", kMax},
        {"-100000000000", kMin},
        {"18446744073709551615", kMax},
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"2147483648", kMax},
        {"7.9", 7},
        {"-7.9", -7},
        {"true", 1},
        {"false", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const std::string n = c.number;
        // The same number goes into six single fields and all four padding places, so a field
        // converted in some other way shows up.
        Parsed p = Parse(R"({"NDevice":[{"DevType":)" + n + R"(,"isUSB":)" + n + R"(,"Width":)" +
                         n + R"(,"Height":)" + n + R"(,"DevCmpStr":)" + n + R"(,"DevNO":)" + n +
                         R"(,"Padding":[)" + n + "," + n + "," + n + "," + n + "]}]})");
        ASSERT_TRUE(p.ok) << p.error;
        const DeviceRecord& r = p.records.at(0);
        for (int v : {r.DevType, r.isUSB, r.Width, r.Height, r.DevCmpStr, r.DevNO, r.Padding[0],
                      r.Padding[3]})
            EXPECT_EQ(v, c.value);
    }
}

TEST(CatalogJson, AStreamThatCannotBeReadIsAFailedRead) {
    // A folder opens as a stream on Linux; reading it throws from inside the stream library.
    std::ifstream in(std::filesystem::temp_directory_path(), std::ios::binary);
    // One record is put in beforehand, so the size check at the end shows that the failed read did
    // not clear the list.
    std::vector<DeviceRecord> records(1);
    std::vector<CDuiString> types;
    std::string error;
    EXPECT_FALSE(ReadCatalogJson(in, records, types, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(records.size(), 1u);
}

TEST(CatalogJson, TypeNamesOnceInOrderOfFirstAppearance) {
    Parsed p = Parse(R"({"NDevice":[{"DevTypeString":"Keyboard"},{"DevTypeString":"Mouse"},
        {"DevTypeString":"Keyboard"}]})");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.types, (std::vector<CDuiString>{L"Keyboard", L"Mouse"}));
    // Only the type names are merged; the second keyboard still has its own record.
    EXPECT_EQ(p.records.size(), 3u);
}

TEST(CatalogJson, BadInputKeepsWhatCameBefore) {
    // Entries are added one at a time, and the one that fails is left out whole: in "padding with
    // text" the 1 is valid, yet no record is kept. 19201 is 0x4B01, but an ID must be given as
    // text, so the plain number is refused.
    const struct {
        const char* name;
        const char* text;
        size_t records;
    } cases[] = {
        {"wrong type in the third entry",
         R"({"NDevice":[{"DevType":1},{"DevType":2},{"DevType":"x"}]})", 2},
        {"padding not an array", R"({"NDevice":[{"DevType":1},{"Padding":5}]})", 1},
        {"padding with text", R"({"NDevice":[{"Padding":[1,"a",3,4]}]})", 0},
        {"Pid as a number", R"({"NDevice":[{"Pid":19201}]})", 0},
        {"entry not an object", R"({"NDevice":[{"DevType":1},7]})", 1},
        {"no NDevice", R"({"Other":[]})", 0},
    };
    for (const auto& c : cases) {
        Parsed p = Parse(c.text);
        EXPECT_FALSE(p.ok) << c.name;
        EXPECT_FALSE(p.error.empty()) << c.name;
        EXPECT_EQ(p.records.size(), c.records) << c.name;
    }
}

TEST(CatalogJson, MalformedDocumentLeavesTheRecordsAlone) {
    // Two records and one type stand in the lists beforehand, so either clearing or adding would
    // change the sizes.
    std::vector<DeviceRecord> records(2);
    std::vector<CDuiString> types{L"Mouse"};
    // A syntax error anywhere stops the read before the lists are touched. The third text has a
    // complete first entry, yet it is not added because of the comma after it. Comments in the
    // JSON are refused too.
    for (const char* text : {"", "{", R"({"NDevice":[{"DevType":1},]})", "// x\n{}"}) {
        std::istringstream in(text);
        // The error argument is left out here; callers may do without the message.
        EXPECT_FALSE(ReadCatalogJson(in, records, types)) << text;
        EXPECT_EQ(records.size(), 2u) << text;
        EXPECT_EQ(types.size(), 1u) << text;
    }
}

TEST(CatalogJson, ShortPaddingLeavesTheRestZero) {
    Parsed p = Parse(R"({"NDevice":[{"Padding":[9]}]})");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.records[0].Padding, (std::array<int, 4>{9, 0, 0, 0}));
}

// While DevCmpStr is 1, a name must equal one in the list exactly, including case. With 0 the list
// is not consulted and any name passes.
TEST(CatalogJson, ProductNameCheck) {
    DeviceRecord r;
    r.DevNames = {L"A", L"B"};
    EXPECT_TRUE(r.ProductNameMatches(L"B"));
    EXPECT_FALSE(r.ProductNameMatches(L"b"));
    EXPECT_FALSE(r.ProductNameMatches(L""));
    r.DevCmpStr = 0;
    EXPECT_TRUE(r.ProductNameMatches(L"anything"));
    r.DevCmpStr = 1;
    // An empty list with the check on matches nothing; it does not mean that any name will do.
    r.DevNames.clear();
    EXPECT_FALSE(r.ProductNameMatches(L"A"));
}

// The shipped catalogue: keyboard by cable first, by dongle second, then the mouse.
TEST(CatalogJson, ShippedSourceListsTheExampleDevices) {
    std::ifstream in(std::string(std::getenv("TALQ_SOURCE_DIR")) +
                     "/tools/catalogue/Ndevice.source.json");
    std::vector<DeviceRecord> r;
    std::vector<CDuiString> types;
    std::string error;
    ASSERT_TRUE(ReadCatalogJson(in, r, types, &error)) << error;
    ASSERT_EQ(r.size(), 3u);
    // Rows are compared by position, so the order of the file matters. The two keyboard rows share
    // type and folder and differ in Pid, isUSB and product name. A device added to the file needs
    // a row here, and the count of 3 above and in the loop must follow.
    const struct {
        int type, pid, usb;
        const wchar_t* product;
        const wchar_t* folder;
    } want[] = {{2, 0x4B01, 1, L"Talq K104 Keyboard", L"TalqK104"},
                {2, 0x4B02, 0, L"Talq 2.4G Receiver", L"TalqK104"},
                {1, 0x4D01, 1, L"Talq M8 Mouse", L"TalqM8"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i].DevType, want[i].type) << i;
        EXPECT_EQ(r[i].Pid, want[i].pid) << i;
        // Exactly one vendor ID is expected; a second one in the list would fail.
        EXPECT_EQ(r[i].Vids, std::vector<int>{0x3A7C}) << i;
        EXPECT_EQ(r[i].isUSB, want[i].usb) << i;
        EXPECT_EQ(r[i].DevNames, std::vector<CDuiString>{want[i].product}) << i;
        EXPECT_EQ(r[i].DevFolder, CDuiString(want[i].folder)) << i;
    }
}
