/*
 * Checks path joining, the folders kept for the user, the executable's folder and the file lookup
 * that ignores case. The user folder tests steer the functions through environment variables,
 * which belong to the whole process, so the old values are read before anything is changed. The
 * lookup runs on a real file in a TempDir. The executable folder test moves the process's current
 * directory and leaves it there.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "platform/Paths.h"

namespace {
TEST(Paths, JoinUsesOneSlashAndTurnsBackslashes) {
    EXPECT_EQ(PathJoin("/a/b", "c"), "/a/b/c");
    EXPECT_EQ(PathJoin("/a/b/", "/c"), "/a/b/c");
    // The leading backslash counts as the separator too, so the result has one slash after the dot
    // and not two.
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
        // The value is copied before setenv runs, since the pointer from getenv may not survive a
        // change of the variable.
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

// Without an absolute HOME and without XDG variables the user has none of the folders: no
// other folder is guessed for them.
TEST(Paths, NoUserFoldersWithoutAnAbsoluteHome) {
    const char* variables[] = {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    // The optional keeps an unset variable apart from an empty one, so the last loop can unset it
    // again.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* v : variables) {
        const char* was = std::getenv(v);
        saved.emplace_back(v, was ? std::optional<std::string>(was) : std::nullopt);
        unsetenv(v);
    }
    // Without the cast, nullptr and the literals would give the list two element types.
    for (const char* home : {static_cast<const char*>(nullptr), "", "home/u", "~"}) {
        SCOPED_TRACE(home ? home : "unset");
        if (home)
            setenv("HOME", home, 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(UserCacheFolder(), "");
        EXPECT_EQ(UserConfigFolder(), "");
        EXPECT_EQ(UserDataFolder(), "");
    }
    for (const auto& [name, value] : saved)
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
}

TEST(Paths, ExecutableFolderBecomesCurrent) {
    std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    // Starting from the root proves that the next call really moves the process.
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
    // A missing file comes back exactly as asked, even though the folder on disk is spelled
    // "Config".
    EXPECT_EQ(ResolvePathNoCase(dir / "config/New.json"), dir / "config/New.json");
}
}  // namespace
