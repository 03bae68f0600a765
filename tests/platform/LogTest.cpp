// The program's log: which categories a TALQ_LOG value switches on, and what reaches the
// standard streams with them on and off, from one thread and from many at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CapturedOutput.h"
#include "TempDir.h"
#include "platform/Log.h"

namespace {

// Gives the bit set that ParseLogCategories should return: a category numbered 2 adds bit 2, which
// is 4.
unsigned Set(std::initializer_list<LogCat> cats) {
    unsigned s = 0;
    for (LogCat c : cats) s |= 1u << static_cast<unsigned>(c);
    return s;
}

// TALQ_LOG as the program would find it at its start (unset for null).
void StartWith(const char* value) {
    if (value)
        setenv("TALQ_LOG", value, 1);
    else
        unsetenv("TALQ_LOG");
    // Makes the new value count in the running process. Changing the environment is not
    // thread-safe, so call StartWith while no other thread runs.
    ReadLogEnvironment();
}

class LogTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process; without this a test's categories would stay on
    // for the next one.
    void TearDown() override { StartWith(nullptr); }
    TempDir dir;
};

TEST_F(LogTest, TalqLogNamesTheCategories) {
    using C = LogCat;
    // "all" leaves BleText out; it comes on only when named itself.
    const unsigned everyButBleText = Set({C::Device, C::Apply, C::Files, C::Ui, C::Update,
                                          C::Macro, C::Ble});
    const struct {
        const char* value;
        unsigned set;
    } cases[] = {
        {"", 0},
        {"device", Set({C::Device})},
        {"device,apply", Set({C::Device, C::Apply})},
        {"Device, APPLY", Set({C::Device, C::Apply})},
        {"files ui update macro ble", Set({C::Files, C::Ui, C::Update, C::Macro, C::Ble})},
        {",,files,,", Set({C::Files})},
        {"nonsense,ui,devices", Set({C::Ui})},
        {"all", everyButBleText},
        {"bletext", Set({C::BleText})},
        {"all,bletext", everyButBleText | Set({C::BleText})},
        {"1", 0},
    };
    for (const auto& c : cases) {
        // Checks the parser alone first; the loop below then checks that the same text, taken from
        // the environment, switches exactly those categories. Names match whole, so "devices" does
        // not switch on device.
        EXPECT_EQ(ParseLogCategories(c.value), c.set) << c.value;
        StartWith(c.value);
        for (unsigned i = 0; i < static_cast<unsigned>(C::Count); ++i) {
            const auto cat = static_cast<LogCat>(i);
            EXPECT_EQ(LogOn(cat), (c.set >> i & 1) != 0) << c.value << " " << LogCatName(cat);
        }
    }
    StartWith(nullptr);
    for (unsigned i = 0; i < static_cast<unsigned>(C::Count); ++i)
        EXPECT_FALSE(LogOn(static_cast<LogCat>(i))) << "unset: everything off";
}

TEST_F(LogTest, OnlyCategoriesSwitchedOnWriteAndOthersFormatNothing) {
    StartWith("device,files");
    int formatted = 0;
    // Counts how often a message is really put together. Of the three lines using it, only the
    // Files one is switched on, hence the 1 expected at the end.
    auto part = [&formatted] {
        ++formatted;
        return "x";
    };
    CapturedOutput capture(dir / "out", dir / "err");
    ASSERT_TRUE(capture.Capturing());
    TALQ_LOG(LogCat::Device, "reader " << 3 << " started");
    TALQ_LOG(LogCat::Apply, "push " << part());
    TALQ_LOG(LogCat::Files, "no file " << part());
    TALQ_LOG(LogCat::Ui, part());
    TALQ_LOG(LogCat::Files, "ends with its own newline\n");
    // Stop before checking, so that a failure report goes to the real output and not into the
    // captured file.
    capture.Stop();
    EXPECT_EQ(capture.Err(),
              "talq device: reader 3 started\n"
              "talq files: no file x\n"
              "talq files: ends with its own newline\n");
    EXPECT_EQ(capture.Out(), "");
    EXPECT_EQ(formatted, 1) << "the lines of categories switched off are not formatted";
}

TEST_F(LogTest, LinesFromManyThreadsArriveWhole) {
    StartWith("apply,device");
    constexpr int kThreads = 8, kLines = 200;
    CapturedOutput capture(dir / "out", dir / "err");
    ASSERT_TRUE(capture.Capturing());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Even threads log as device and odd ones as apply, each with 40 copies of its own
                // letter, so a line mixed from two threads shows.
                TALQ_LOG(t % 2 ? LogCat::Apply : LogCat::Device,
                         "thread " << t << " line " << i << " " << std::string(40, 'a' + t));
                TALQ_LOG(LogCat::Ui, "never");
            }
        });
    // Switching categories while the threads log is safe too.
    for (int i = 0; i < 50; ++i) ReadLogEnvironment();
    for (auto& th : threads) th.join();
    capture.Stop();

    std::istringstream in(capture.Err());
    // One letter and 39 repeats of it make the 40. The single digit for the thread and the range a
    // to h hold for up to 8 threads.
    const std::regex line(R"(talq (device|apply): thread (\d) line (\d+) ([a-h])\4{39})");
    std::set<std::pair<int, int>> seen;
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        const int t = std::stoi(m[2]);
        EXPECT_EQ(m[1], t % 2 ? "apply" : "device");
        EXPECT_EQ(m[4], std::string(1, static_cast<char>('a' + t)));
        // A line seen twice fails here; with the total of 8 times 200, or 1600, below, a lost line
        // is noticed as well.
        EXPECT_TRUE(seen.insert({t, std::stoi(m[3])}).second) << text;
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
