// Start-up without windows: settings, command line and the single-instance claim between two
// real processes.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/Startup.h"
#include "platform/Paths.h"
#include "tests/platform/TempDir.h"
#include "tests/platform/WaitFor.h"

extern char** environ;

namespace {

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Runs this test program again with one test selected and extra environment entries;
// returns its exit status (-1 when it could not run or did not end normally).
int RunChild(const std::string& filter, std::vector<std::string> env) {
    std::string exe = ExecutableFolder() + "/test_app_startup";
    std::string arg = "--gtest_filter=" + filter;
    char* argv[] = {exe.data(), arg.data(), nullptr};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Startup, SettingsAndCommandLine) {
    TempDir dir;
    Write(dir / "Set.ini", "[Init]\nMutexName=TalqConfigurator\nResPath=res/skin/dark\n");
    auto s = ReadStartSettings(dir / "Set.ini");
    EXPECT_EQ(s.lockName, L"TalqConfigurator");
    EXPECT_EQ(s.resPath, L"res/skin/dark");
    // A missing file or name still gives a usable lock name and an empty skin folder.
    s = ReadStartSettings(dir / "none.ini");
    EXPECT_EQ(s.lockName, L"talq");
    EXPECT_EQ(s.resPath, L"");

    struct {
        std::vector<const char*> args;
        const wchar_t* line;
        bool silent;
    } cases[] = {
        {{"talq"}, L"", false},
        {{"talq", "-silent"}, L"-silent", true},
        {{"talq", "-silent", "x"}, L"-silent x", false},
        {{"talq", "-Silent"}, L"-Silent", false},
        {{"talq", "--silent"}, L"--silent", false},
    };
    for (const auto& c : cases) {
        const CDuiString line = JoinCommandLine(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(line == L"-silent", c.silent) << c.args.size();
    }
}

// The second process of the test below.
TEST(Startup, SecondStartChild) {
    const char* folder = std::getenv("TALQ_TEST_RUNTIME");
    if (!folder) GTEST_SKIP() << "runs only as the child of TwoProcesses";
    talq::SingleInstance instance("TalqConfigurator", folder);
    // exit code 0 only when the claim was refused and the first one was asked to show itself
    std::exit(ClaimSingleInstance(instance) ? 3 : 0);
}

TEST(Startup, ASecondProcessAsksTheFirstToShowItselfAndEnds) {
    TempDir dir;
    talq::SingleInstance first("TalqConfigurator", dir.path());
    ASSERT_TRUE(ClaimSingleInstance(first));
    std::atomic<int> shows{0};
    ASSERT_TRUE(first.StartListening([&] { ++shows; }));

    EXPECT_EQ(RunChild("Startup.SecondStartChild", {"TALQ_TEST_RUNTIME=" + dir.path()}), 0);
    testwait::WaitFor([&] { return shows != 0; });
    EXPECT_EQ(shows, 1);
}

TEST(Startup, TheLockIsFreeAgainWhenTheFirstEnds) {
    TempDir dir;
    {
        talq::SingleInstance first("TalqConfigurator", dir.path());
        ASSERT_TRUE(ClaimSingleInstance(first));
    }
    talq::SingleInstance again("TalqConfigurator", dir.path());
    EXPECT_TRUE(ClaimSingleInstance(again));
}
