#include <gtest/gtest.h>

#include <unistd.h>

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
