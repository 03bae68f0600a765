/*
 * Exercises the autostart functions against real files in a temporary folder. The fixture points
 * XDG_CONFIG_HOME and HOME into that folder before each test and puts the old values back
 * afterwards, so the user's own autostart entries are not touched. The tests write an entry, query
 * it and delete it, and check which folder is chosen. They also cover how the Exec line is quoted,
 * which names and paths are refused, and when an existing entry counts as switched on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Autostart.h"
#include "platform/Files.h"
#include "tests/platform/TempDir.h"

namespace {

// Points XDG_CONFIG_HOME (and HOME) at a temporary folder for one test.
class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both values must be saved before either variable is replaced, or the originals would be
        // lost.
        Save("XDG_CONFIG_HOME", savedConfig_);
        Save("HOME", savedHome_);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
    }
    void TearDown() override {
        Restore("XDG_CONFIG_HOME", savedConfig_);
        Restore("HOME", savedHome_);
    }
    std::string Entry(const std::string& name) { return dir_ / ("config/autostart/" + name); }

    TempDir dir_;

private:
    static void Save(const char* var, std::optional<std::string>& into) {
        const char* v = std::getenv(var);
        // The text is copied, since the pointer from getenv may stop being valid after a later
        // setenv. An unset variable leaves the optional empty.
        if (v) into = v;
    }
    static void Restore(const char* var, const std::optional<std::string>& value) {
        // Set but empty and not set at all are different states, so an empty optional removes the
        // variable instead of setting it to an empty string.
        if (value) {
            ::setenv(var, value->c_str(), 1);
        } else {
            ::unsetenv(var);
        }
    }
    std::optional<std::string> savedConfig_, savedHome_;
};

TEST_F(AutostartTest, WriteQueryRewriteDelete) {
    std::string exec;
    EXPECT_FALSE(talq::QueryAutostart("talq", &exec));

    ASSERT_TRUE(talq::WriteAutostart("talq", "/opt/talq/talq", false));
    ASSERT_TRUE(std::filesystem::exists(Entry("talq.desktop")));
    EXPECT_TRUE(talq::QueryAutostart("talq", &exec));
    EXPECT_EQ(exec, "\"/opt/talq/talq\"");

    // Writing again under the same name replaces the entry, here adding the silent switch after
    // the quoted path.
    ASSERT_TRUE(talq::WriteAutostart("talq", "/opt/talq/talq", true));
    EXPECT_TRUE(talq::QueryAutostart("talq", &exec));
    EXPECT_EQ(exec, "\"/opt/talq/talq\" -silent");

    std::string text = ReadFileBytes(Entry("talq.desktop")).value_or("");
    // rfind with position 0 matches at the very start, so the group header must be the file's
    // first line.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nName=talq\n"), std::string::npos);

    EXPECT_TRUE(talq::DeleteAutostart("talq"));
    EXPECT_FALSE(talq::QueryAutostart("talq"));
    EXPECT_TRUE(talq::DeleteAutostart("talq"));  // nothing left to delete is fine
}

TEST_F(AutostartTest, FolderFollowsEnvironment) {
    EXPECT_EQ(talq::AutostartFolder(), dir_ / "config/autostart");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(talq::AutostartFolder(), dir_ / "home/.config/autostart");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
    EXPECT_EQ(talq::AutostartFolder(), dir_ / "home/.config/autostart");
    // The test creates no folder itself before this write, so the write has to.
    ASSERT_TRUE(talq::WriteAutostart("talq", "/usr/bin/talq", false));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "home/.config/autostart/talq.desktop"));
}

TEST_F(AutostartTest, ExecQuoting) {
    // Special characters pass two rounds of escaping, one for the quoted argument and one for the
    // desktop file's string value. A quote first becomes \" and then \\", and a single backslash
    // ends up as four. A percent sign is doubled because it starts a field code.
    struct Case {
        std::string path;
        bool silent;
        std::string exec;
    } cases[] = {
        {"/opt/talq/talq", false, R"("/opt/talq/talq")"},
        {"/opt/talq/talq", true, R"("/opt/talq/talq" -silent)"},
        {"/home/u/My Tools/talq", false, R"("/home/u/My Tools/talq")"},
        {"/a\"b/talq", false, R"("/a\\"b/talq")"},
        {"/a$HOME/talq", false, R"("/a\\$HOME/talq")"},
        {"/a`id`/talq", false, R"("/a\\`id\\`/talq")"},
        {"/a\\b/talq", false, R"("/a\\\\b/talq")"},
        {"/100%/talq", false, R"("/100%%/talq")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(talq::AutostartExecLine(c.path, c.silent).value_or("<none>"), c.exec) << c.path;
    }
    // An empty path or one with a newline or tab gives no Exec line, and WriteAutostart then fails
    // too.
    for (const char* bad : {"", "/a\nb/talq", "/a\tb"}) {
        EXPECT_FALSE(talq::AutostartExecLine(bad, false)) << bad;
        EXPECT_FALSE(talq::WriteAutostart("talq", bad, false)) << bad;
    }
}

TEST_F(AutostartTest, NamesThatCannotNameAFileAreRefused) {
    for (const char* bad : {"", ".", "..", "../evil", "a/b", "line\nbreak"}) {
        EXPECT_EQ(talq::AutostartEntryPath(bad), "") << bad;
        EXPECT_FALSE(talq::WriteAutostart(bad, "/opt/talq/talq", false)) << bad;
        EXPECT_FALSE(talq::QueryAutostart(bad)) << bad;
        // Deleting under a bad name fails, unlike deleting a well-named entry that does not exist,
        // which succeeds.
        EXPECT_FALSE(talq::DeleteAutostart(bad)) << bad;
    }
    // This is where "../evil" would have landed had it been joined to the autostart folder.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "config/evil.desktop"));
}

TEST_F(AutostartTest, SwitchedOffEntriesDoNotCount) {
    struct Case {
        const char* text;
        // An entry counts when its [Desktop Entry] group has an Exec line and neither Hidden nor
        // the GNOME key switches it off. Comments, CRLF line ends and spaces around the equals
        // sign are accepted.
        bool on;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=/x\n", true},
        {"[Desktop Entry]\nExec=/x\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=/x\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nType=Application\n", false},
        {"[Other]\nExec=/x\n", false},
        {"# comment\n[Desktop Entry]\r\nExec = /x \r\n", true},
    };
    // The entries are written directly here, without WriteAutostart, so the folder is made first.
    std::filesystem::create_directories(dir_ / "config/autostart");
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileAtomic(Entry("talq.desktop"), c.text));
        EXPECT_EQ(talq::QueryAutostart("talq"), c.on) << c.text;
    }
}

}  // namespace
