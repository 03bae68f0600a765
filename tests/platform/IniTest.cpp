/*
 * Puts INI files with known bytes on disk, reads and changes them through the narrow Ini functions
 * and the wide private-profile functions, and compares the returned values and often the raw bytes
 * left behind. Raw writes go around the module on purpose, to stand for another program's edits or
 * an exact encoding. Two settings outlive a single call, the atomic write hook and the age at
 * which a file counts as settled, so a test that changes one puts it back for the tests after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "TempDir.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/IniTesting.h"
#include "platform/TextCodec.h"

namespace {
// Binary mode keeps line ends and byte order marks exactly as given. The unnamed stream closes at
// the end of the statement, so the bytes are on disk before the next read.
void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
// An unreadable file gives a text no test writes, so it cannot pass for an empty file in a
// comparison.
std::string ReadRaw(const std::string& path) { return ReadFileBytes(path).value_or("<missing>"); }

struct ReadCase {
    const char* name;
    const char* content;  // nullptr: no file
    const char* section;
    const char* key;
    const char* def;
    // The buffer size counts the terminator, as in the Windows call: size 4 cuts "abcdef" to
    // "abc".
    size_t size;
    const char* expectString;
    int expectInt;
};

// The fixture holds nothing; the test body makes a new folder for each row, so no row sees
// another's file.
class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, ReadsAsThePrivateProfileFunctionsDo) {
    const ReadCase& c = GetParam();
    TempDir dir;
    std::string file = dir / "Set.ini";
    if (c.content) WriteRaw(file, c.content);
    EXPECT_EQ(IniReadString(file, c.section, c.key, c.def, c.size), c.expectString);
    // No default is passed here, so a missing file, section or key must read as 0, and so must
    // text that does not begin with a number; "12abc" gives 12.
    EXPECT_EQ(IniReadInt(file, c.section, c.key), c.expectInt);
}

// The last argument turns the row's name into part of the test's name, so names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"MissingFile", nullptr, "Init", "ResPath", "dflt", 260, "dflt", 0},
        ReadCase{"MissingKey", "[Init]\nA=1\n", "Init", "B", "", 260, "", 0},
        ReadCase{"MissingSection", "[Init]\nA=1\n", "Set", "A", "x", 260, "x", 0},
        ReadCase{"NonDigitNumber", "[Set]\nLanguage=abc\n", "Set", "Language", "", 260, "abc", 0},
        ReadCase{"DigitsThenText", "[Set]\nLanguage=12abc\n", "Set", "Language", "", 260, "12abc", 12},
        ReadCase{"Negative", "[Set]\nV=-7\n", "Set", "V", "", 260, "-7", -7},
        ReadCase{"OtherCase", "[iNiT]\nmUTEXnAME=Talq\n", "Init", "MutexName", "", 260, "Talq", 0},
        ReadCase{"TrimmedAndQuoted", "[S]\n  K  =  \"a b\"  \n", "S", "K", "", 260, "a b", 0},
        ReadCase{"FirstSectionWins", "[S]\nK=1\n[S]\nK=2\n", "S", "K", "", 260, "1", 1},
        ReadCase{"CutToBuffer", "[S]\nK=abcdef\n", "S", "K", "", 4, "abc", 0},
        ReadCase{"CrLf", "[S]\r\nK=5\r\n", "S", "K", "", 260, "5", 5},
        ReadCase{"Utf8Bom", "\xEF\xBB\xBF[S]\nK=\xC3\xA9t\xC3\xA9\n", "S", "K", "", 260, "\xC3\xA9t\xC3\xA9", 0},
        ReadCase{"CommentSkipped", "[S]\n;K=1\nK=2\n", "S", "K", "", 260, "2", 2},
        ReadCase{"DefaultTrailingBlanksCut", "", "S", "K", "d  ", 260, "d", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniReadUtf16, ReadsUtf16LittleEndianWithBom) {
    TempDir dir;
    std::string file = dir / "u16.ini";
    // The value covers both UTF-16 shapes: U+00E9 is one unit and becomes two bytes of UTF-8,
    // while U+1F600 is a surrogate pair and becomes four.
    std::u16string text = u"[S]\r\nK=\u00e9\U0001F600\r\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t u : text) {
        // Low byte first: the unit 0x00E9 goes out as E9 00. The zero bytes are why the text is
        // built as a std::string and not as a C string.
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    WriteRaw(file, bytes);
    EXPECT_EQ(IniReadString(file, "S", "K"), "\xC3\xA9\xF0\x9F\x98\x80");
    ASSERT_TRUE(IniWriteString(file, "S", "J", "1"));
    std::string after = ReadRaw(file);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after.substr(0, 2), "\xFF\xFE") << "a write keeps the file's encoding";
    // The key that was not touched must survive being read and written back in UTF-16.
    EXPECT_EQ(IniReadString(file, "S", "K"), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(IniReadInt(file, "S", "J"), 1);
}

TEST(IniSection, ReadsLinesWithinTheBuffer) {
    TempDir dir;
    std::string file = dir / "s.ini";
    WriteRaw(file, "[PublicLed]\nA=1\nBB=22\n\nCCC=333\n[Next]\nX=1\n");
    // The section is found whatever its case, the blank line is left out, and the next header ends
    // the list.
    EXPECT_EQ(IniReadSection(file, "publicled"), (std::vector<std::string>{"A=1", "BB=22", "CCC=333"}));
    // 10 characters: 8 for strings; "A=1"+NUL (4) and "BB=22"+NUL would need 6: cut to 3 chars.
    EXPECT_EQ(IniReadSection(file, "PublicLed", 10), (std::vector<std::string>{"A=1", "BB="}));
    EXPECT_TRUE(IniReadSection(file, "Missing").empty());
}

TEST(IniWrite, CreatesFileAndSectionAndKeepsTheRest) {
    TempDir dir;
    std::string file = dir / "new.ini";
    ASSERT_TRUE(IniWriteString(file, "CloseConfig", "Remind", "1"));
    EXPECT_EQ(ReadRaw(file), "[CloseConfig]\nRemind=1\n");
    // The section exists under another case, so the key must join it at its end and not start a
    // second section.
    ASSERT_TRUE(IniWriteInt(file, "closeconfig", "CloseOption", 0));
    ASSERT_TRUE(IniWriteString(file, "Set", "Language", "3"));
    // Replaces the value where the key stands. The key takes the new spelling, while the header
    // keeps its old one.
    ASSERT_TRUE(IniWriteString(file, "CLOSECONFIG", "remind", "0"));
    EXPECT_EQ(ReadRaw(file), "[CloseConfig]\nremind=0\nCloseOption=0\n[Set]\nLanguage=3\n");
    ASSERT_TRUE(IniDeleteKey(file, "closeconfig", "REMIND"));
    EXPECT_EQ(IniReadString(file, "CloseConfig", "Remind", "gone"), "gone");
    ASSERT_TRUE(IniDeleteSection(file, "Set"));
    EXPECT_EQ(ReadRaw(file), "[CloseConfig]\nCloseOption=0\n");
}

TEST(IniWrite, KeepsCrLfCommentsAndBlankLines) {
    TempDir dir;
    std::string file = dir / "c.ini";
    WriteRaw(file, "; settings\r\n[A]\r\nK=1\r\n\r\n[B]\r\nL=2\r\n");
    // The new key goes straight after the section's last key, before the blank line, and takes the
    // file's own CR LF ending.
    ASSERT_TRUE(IniWriteString(file, "A", "M", "3"));
    EXPECT_EQ(ReadRaw(file), "; settings\r\n[A]\r\nK=1\r\nM=3\r\n\r\n[B]\r\nL=2\r\n");
}

TEST(IniWrite, ASecondHandleSeesAWriteAtOnce) {
    TempDir dir;
    std::string file = dir / "w.ini";
    // Reading before the file exists also checks that its absence is not remembered once the write
    // below has made it.
    EXPECT_EQ(IniReadInt(file, "Set", "SleepTime"), 0);
    ASSERT_TRUE(IniWriteInt(file, "Set", "SleepTime", 10));
    EXPECT_EQ(IniReadInt(file, "Set", "SleepTime"), 10);
    // Same length as the text it replaces, 10 becoming 25, so the file's size alone cannot give
    // the change away.
    WriteRaw(file, "[Set]\nSleepTime=25\n");  // someone else's write
    EXPECT_EQ(IniReadInt(file, "Set", "SleepTime"), 25);
}

TEST(IniWrite, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
    TempDir dir;
    std::string file = dir / "Set.ini";
    const std::string original = "[Set]\nLanguage=2\nSleepTime=5\n";
    WriteRaw(file, original);
    std::string tempSeen;
    // Returning false stops the save after the temporary file is written and before it takes the
    // real name, which is where a crash would leave things.
    SetAtomicWriteHookForTests([&](const std::string& temp) {
        tempSeen = temp;
        return false;
    });
    EXPECT_FALSE(IniWriteInt(file, "Set", "Language", 9));
    // The hook refers to a local variable and would make later saves fail, so it is removed before
    // the checks.
    SetAtomicWriteHookForTests(nullptr);
    EXPECT_EQ(ReadRaw(file), original);
    EXPECT_FALSE(tempSeen.empty());
    EXPECT_EQ(ReadRaw(tempSeen), "[Set]\nLanguage=9\nSleepTime=5\n") << "the new text was complete in the temporary file";
}

TEST(IniWrite, UnwritableFolderReportsFailure) {
    // The missing folder is not made for the caller; the write just returns false.
    EXPECT_FALSE(IniWriteString("/nonexistent-folder/x.ini", "S", "K", "V"));
}

TEST(IniWide, PrivateProfileFormsMatchTheNarrowOnes) {
    TempDir dir;
    // Widens the path byte by byte, which holds for an ASCII folder name only.
    std::wstring file = std::wstring(dir.path().begin(), dir.path().end()) + L"/Set.ini";
    EXPECT_TRUE(WritePrivateProfileString(L"Init", L"MutexName", L"Talq", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileString(L"PublicLed", L"a", L"1", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileString(L"PublicLed", L"b", L"2", file.c_str()));
    wchar_t buf[260];
    // The result counts characters without the terminator: 4 for "Talq".
    EXPECT_EQ(GetPrivateProfileString(L"init", L"mutexname", L"", buf, 260, file.c_str()), 4u);
    EXPECT_STREQ(buf, L"Talq");
    // A null default counts as empty text: length 0 and a terminated buffer.
    EXPECT_EQ(GetPrivateProfileString(L"Init", L"None", nullptr, buf, 260, file.c_str()), 0u);
    EXPECT_STREQ(buf, L"");
    EXPECT_EQ(GetPrivateProfileInt(L"PublicLed", L"b", 7, file.c_str()), 2u);
    EXPECT_EQ(GetPrivateProfileInt(L"PublicLed", L"c", 7, file.c_str()), 7u);
    wchar_t sec[32];
    DWORD n = GetPrivateProfileSection(L"PublicLed", sec, 32, file.c_str());
    // Two entries of three characters with a terminator each make 8; the extra one that closes the
    // list is not counted, so the next line compares 9 characters.
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(std::wstring(sec, 9), std::wstring(L"a=1\0b=2\0", 8) + L'\0');
    // A null value deletes the key, so the read after it gets its default, -1 seen as unsigned.
    EXPECT_TRUE(WritePrivateProfileString(L"PublicLed", L"a", nullptr, file.c_str()));
    EXPECT_EQ(GetPrivateProfileInt(L"PublicLed", L"a", -1, file.c_str()), static_cast<UINT>(-1));
    // A null key deletes the whole section.
    EXPECT_TRUE(WritePrivateProfileString(L"PublicLed", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(GetPrivateProfileSection(L"PublicLed", sec, 32, file.c_str()), 0u);
}
}  // namespace

// A file left unchanged is parsed once and kept; every way the file can change afterwards must
// still be seen by the next read. The kept copy is reached at once here (a real file must have
// been left alone for two seconds first, which is what keeps a same-size rewrite within the
// file system's time step from going unseen: ASecondHandleSeesAWriteAtOnce).
TEST(IniKeptCopy, EveryLaterChangeIsSeen) {
    struct Change {
        const char* name;
        std::function<void(const std::string& file, const std::string& folder)> apply;
        std::string expect;  // SleepTime after the change; "" when it reads as missing
    };
    const std::vector<Change> changes{
        {"rewritten in place, longer", [](auto& f, auto&) { WriteRaw(f, "[Set]\nSleepTime=260\n"); }, "260"},
        {"replaced by a rename",
         [](auto& f, auto& d) {
             // The new file is as long as the old one, 27 for 25, so a check of the size alone
             // would miss the swap.
             WriteRaw(d + "/new.ini", "[Set]\nSleepTime=27\n");
             std::filesystem::rename(d + "/new.ini", f);
         },
         "27"},
        {"written through this module", [](auto& f, auto&) { IniWriteInt(f, "Set", "SleepTime", 28); }, "28"},
        {"removed", [](auto& f, auto&) { std::filesystem::remove(f); }, ""},
    };
    // With an age of zero a file counts as settled at once, so the second read below can use the
    // kept copy without a wait.
    IniSetSettledAgeForTests(std::chrono::milliseconds(0));
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir / "Set.ini";
        WriteRaw(file, "[Set]\nSleepTime=25\n");
        ASSERT_EQ(IniReadString(file, "Set", "SleepTime"), "25");
        ASSERT_EQ(IniReadString(file, "Set", "SleepTime"), "25");  // from the kept copy
        c.apply(file, dir.path());
        EXPECT_EQ(IniReadString(file, "Set", "SleepTime"), c.expect);
        // The wide function must see the change too; its default of -1 tells a removed file from a
        // stored number.
        EXPECT_EQ(GetPrivateProfileInt(L"Set", L"SleepTime", -1, Utf8ToWide(file).c_str()),
                  c.expect.empty() ? static_cast<UINT>(-1) : static_cast<UINT>(std::stoi(c.expect)));
    }
    IniSetSettledAgeForTests(std::chrono::milliseconds(2000));
}
