#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "platform/Paths.h"

namespace {
TEST(Paths, JoinUsesOneSlashAndTurnsBackslashes) {
    EXPECT_EQ(PathJoin("/a/b", "c"), "/a/b/c");
    EXPECT_EQ(PathJoin("/a/b/", "/c"), "/a/b/c");
    EXPECT_EQ(PathJoin(".", "\\res\\Set.ini"), "./res/Set.ini");
    EXPECT_EQ(PathJoin("", "x"), "x");
    EXPECT_EQ(PathJoin("x", ""), "x");
}

// Each of the user's folders follows its XDG variable when that is an absolute path, else the
// home folder.
TEST(Paths, UserFoldersFollowAbsoluteXdgVariablesOnly) {
    struct Case {
        const char* variable;
        std::string (*folder)();
        const char* fallback;
    } cases[] = {{"XDG_CACHE_HOME", UserCacheFolder, "/home/u/.cache/talq"},
                 {"XDG_CONFIG_HOME", UserConfigFolder, "/home/u/.config/talq"},
                 {"XDG_DATA_HOME", UserDataFolder, "/home/u/.local/share/talq"}};
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    setenv("HOME", "/home/u", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        const char* was = std::getenv(c.variable);
        const std::string old = was ? was : "";
        setenv(c.variable, "/x/y", 1);
        EXPECT_EQ(c.folder(), "/x/y/talq");
        for (const char* ignored : {"relative/y", "~/y", ""}) {
            setenv(c.variable, ignored, 1);
            EXPECT_EQ(c.folder(), c.fallback) << ignored;
        }
        if (was) setenv(c.variable, old.c_str(), 1); else unsetenv(c.variable);
    }
    setenv("HOME", oldHome.c_str(), 1);
}

TEST(Paths, ExecutableFolderBecomesCurrent) {
    std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_TRUE(SetCurrentToExecutableFolder());
    EXPECT_EQ(std::filesystem::current_path().string(), folder);
}

TEST(Paths, FindsAFileWhateverTheCaseOfItsName) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Config");
    std::ofstream(dir / "Config/KBConfig.json") << "{}";
    EXPECT_EQ(FindPathNoCase(dir / "Config/KBConfig.json"), dir / "Config/KBConfig.json");
    EXPECT_EQ(FindPathNoCase(dir / "config/KBconfig.JSON"), dir / "Config/KBConfig.json");
    EXPECT_EQ(FindPathNoCase(dir / "Config/None.json"), std::nullopt);
    EXPECT_EQ(ResolvePathNoCase(dir / "config/New.json"), dir / "config/New.json");
}
}  // namespace
