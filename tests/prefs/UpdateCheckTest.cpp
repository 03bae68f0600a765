// The update check against a local HTTP server, the bounded downloads and the updater start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "platform/Files.h"
#include "prefs/Http.h"
#include "prefs/UpdateCheck.h"
#include "tests/platform/TempDir.h"
#include "tests/platform/WaitFor.h"
#include "tests/prefs/LocalHttpServer.h"
#include "platform/Log.h"

namespace {
// The check's reports are lines of the log's "update" category: written while it is on.
class UpdateLogOn {
public:
    // The variable is set first, because the reading that follows picks up its value at that
    // moment. The last argument makes setenv replace a value that is already there.
    UpdateLogOn() {
        setenv("TALQ_LOG", "update", 1);
        ReadLogEnvironment();
    }
    // This also runs when a fatal assertion leaves the test early, so later tests do not inherit
    // the category. The variable is removed whatever it held before the object was made.
    ~UpdateLogOn() {
        unsetenv("TALQ_LOG");
        ReadLogEnvironment();
    }
};
}  // namespace

namespace fs = std::filesystem;

namespace {

// Short limits, so a slow server is given up on quickly.
HttpLimits Quick() {
    // The cases below are sized against these numbers. A body of 8000 or 5000 bytes passes the
    // 4096 allowed and must be refused, while 1300 bytes or 4000 brackets still fit. An answer
    // held back for 5000 ms runs into the total of 400 ms.
    HttpLimits l;
    l.connectTimeoutMs = 1000;
    l.totalTimeoutMs = 400;
    l.maxBytes = 4096;
    return l;
}

// An output stream does not create folders, so the parents are made first. The unnamed stream is
// closed at the end of its statement, so the whole text is written before the caller goes on. Text
// from an earlier call is replaced.
void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The values are pasted in without JSON escaping, so a quote or backslash in one would change the
// structure. For the address "u" the defaults give {"product_name": "P", "version": "1.0",
// "update_url": "u"}.
std::string VersionFile(const std::string& url, const std::string& product = "P",
                        const std::string& version = "1.0") {
    return R"({"product_name": ")" + product + R"(", "version": ")" + version +
           R"(", "update_url": ")" + url + R"("})";
}

}  // namespace

TEST(UpdateCheck, AnswersOfTheServer) {
    LocalHttpServer server;
    struct Case {
        const char* what;
        // The fields are the status, the body, extra header lines and a delay in milliseconds. The
        // redirect case uses the third, the slow server the fourth.
        LocalHttpServer::Route route;
        bool update;
    } cases[] = {
        {"newer versions", {200, R"({"code": 200, "data": {"total": 3}})"}, true},
        {"one newer version", {200, R"({"code": 200, "data": {"total": 1, "list": []}})"}, true},
        {"no newer version", {200, R"({"code": 200, "data": {"total": 0}})"}, false},
        {"answer code 404", {200, R"({"code": 404, "data": {"total": 3}})"}, false},
        {"status 404", {404, R"({"code": 200, "data": {"total": 3}})"}, false},
        {"status 500", {500, R"({"code": 200, "data": {"total": 3}})"}, false},
        {"not JSON", {200, "<html>upgrade!</html>"}, false},
        {"text after the value", {200, R"({"code": 200, "data": {"total": 3}} x)"}, false},
        {"comment", {200, R"({"code": 200, /* c */ "data": {"total": 3}})"}, false},
        {"total as text", {200, R"({"code": 200, "data": {"total": "3"}})"}, false},
        {"no data", {200, R"({"code": 200})"}, false},
        {"empty body", {200, ""}, false},
        {"larger than allowed", {200, R"({"code": 200, "data": {"total": 3}, "pad": ")" +
                                          std::string(8000, 'x') + "\"}"},
         false},
        {"slow server", {200, R"({"code": 200, "data": {"total": 3}})", "", 5000}, false},
        {"redirect to an update",
         {302, "", "Location: /api/P/1.0-moved\r\n"},
         false},
    };
    // The place the redirect points to would report an update, so a client that followed it would
    // return true and fail that case.
    server.Add("/api/P/1.0-moved", {200, R"({"code": 200, "data": {"total": 3}})"});
    TempDir dir;
    const std::string file = dir / "VersionInfo.json";
    WriteText(file, VersionFile(server.Url("/api/")));
    for (const auto& c : cases) {
        // The same path is registered again for each case and the new route must take the place of
        // the last one. The version file can then stay the same throughout.
        server.Add("/api/P/1.0", c.route);
        EXPECT_EQ(CheckForUpdate(file, Quick()), c.update) << c.what;
    }
    // The redirection was never followed.
    for (const auto& r : server.Requests()) EXPECT_EQ(r, "GET /api/P/1.0");
}

TEST(UpdateCheck, RequestIsThePlainConcatenation) {
    LocalHttpServer server;
    TempDir dir;
    const std::string file = dir / "VersionInfo.json";
    WriteText(file, VersionFile(server.Url("/api/"), "TalqK104", "2.1.0"));
    // No route is registered and the result is ignored: only the request line the server records
    // matters here.
    CheckForUpdate(file, Quick());
    // The same file is rewritten between the checks, so the second request also shows that the
    // file is read anew each time. Here "/api" and "P" join to "/apiP".
    WriteText(file, VersionFile(server.Url("/api"), "P", "1.0"));
    CheckForUpdate(file, Quick());
    // Without a trailing slash the product name is glued to the last segment.
    EXPECT_EQ(server.Requests(),
              (std::vector<std::string>{"GET /api/TalqK104/2.1.0", "GET /apiP/1.0"}));
    EXPECT_EQ(UpdateQueryUrl({"P", "1.0", "http://h/api/"}), "http://h/api/P/1.0");
}

TEST(UpdateCheck, VersionFileAndAddressFaultsAreNoUpdate) {
    LocalHttpServer server;
    // This route serves the last check of the test, which must find an update.
    server.Add("/api/P/1.0", {200, R"({"code": 200, "data": {"total": 3}})"});
    TempDir dir;
    const std::string file = dir / "VersionInfo.json";
    EXPECT_FALSE(CheckForUpdate(file, Quick())) << "no file";
    const std::string texts[] = {
        "not json",
        R"({"product_name": "P", "version": "1.0"})",
        R"({"product_name": "P", "version": 1, "update_url": "x"})",
        // Only http and https addresses are asked.
        VersionFile("file:///etc/"),
        VersionFile("ftp://127.0.0.1/"),
        VersionFile("gopher://127.0.0.1/"),
    };
    for (const auto& t : texts) {
        WriteText(file, t);
        // A text that cannot be read as version information ends the condition at its left side.
        // The texts with other address schemes are well formed, so for them the refusal may come
        // from the check itself.
        EXPECT_FALSE(ReadVersionInfo(file) && CheckForUpdate(file, Quick())) << t;
    }
    EXPECT_TRUE(server.Requests().empty());
    // The same path with a good text now gives an update, so the refusals above came from the
    // texts and not from the setup.
    WriteText(file, VersionFile(server.Url("/api/")));
    EXPECT_TRUE(CheckForUpdate(file, Quick()));
}

// Answers and version files a hostile or broken server or disk may give: each is read without
// a fault (the test build reports undefined behaviour), and anything but a well-formed answer
// is no update, said on the error output.
TEST(UpdateCheck, HostileAnswersAreNoUpdateAndSaidSo) {
    LocalHttpServer server;
    // Numbers must be whole and fit an int, however they are written: 2e0 counts as 2, 2147483647
    // is the last total accepted and 2147483648 is malformed. The code 4294967496 is 2^32 + 200,
    // so cutting it to 32 bits would turn it into 200 and report an update.
    struct Case {
        const char* what;
        std::string body;
        bool update;
        // Kept apart from the result, because no update does not imply a bad answer: a total of -1
        // or a code of -200 is well formed, gives no update and must not be reported.
        bool malformed;
    } cases[] = {
        {"well formed", R"({"code": 200, "data": {"total": 2}})", true, false},
        {"whole numbers written as fractions", R"({"code": 200.0, "data": {"total": 2e0}})", true,
         false},
        {"the largest int", R"({"code": 200, "data": {"total": 2147483647}})", true, false},
        {"none newer, negative", R"({"code": 200, "data": {"total": -1}})", false, false},
        {"none newer, minus zero", R"({"code": 200, "data": {"total": -0}})", false, false},
        {"another code", R"({"code": -200, "data": {"total": 2}})", false, false},
        // huge
        {"huge code", R"({"code": 1e300, "data": {"total": 1e300}})", false, true},
        {"huge total", R"({"code": 200, "data": {"total": 1e300}})", false, true},
        {"total beyond 32 bits", R"({"code": 200, "data": {"total": 4294967296}})", false, true},
        {"total just beyond an int", R"({"code": 200, "data": {"total": 2147483648}})", false,
         true},
        {"total beyond 64 bits", R"({"code": 200, "data": {"total": 18446744073709551616}})", false,
         true},
        {"largest unsigned total", R"({"code": 200, "data": {"total": 18446744073709551615}})",
         false, true},
        {"code that wraps to 200", R"({"code": 4294967496, "data": {"total": 2}})", false, true},
        {"beyond a double", R"({"code": 200, "data": {"total": 1e400}})", false, true},
        {"negative beyond an int", R"({"code": 200, "data": {"total": -2147483649}})", false, true},
        {"huge negative", R"({"code": 200, "data": {"total": -1e300}})", false, true},
        // fractional
        {"fractional code", R"({"code": 200.9, "data": {"total": 2}})", false, true},
        {"fractional total", R"({"code": 200, "data": {"total": 1.5}})", false, true},
        {"small fraction", R"({"code": 200, "data": {"total": 0.5}})", false, true},
        // boolean, string, null
        {"boolean total", R"({"code": 200, "data": {"total": true}})", false, true},
        {"boolean code", R"({"code": true, "data": {"total": 2}})", false, true},
        {"string code", R"({"code": "200", "data": {"total": 2}})", false, true},
        {"string total", R"({"code": 200, "data": {"total": "2"}})", false, true},
        {"null code", R"({"code": null, "data": {"total": 2}})", false, true},
        {"null total", R"({"code": 200, "data": {"total": null}})", false, true},
        // missing fields, nested wrong types
        {"empty object", "{}", false, true},
        {"no code", R"({"data": {"total": 2}})", false, true},
        {"no data", R"({"code": 200})", false, true},
        {"no total", R"({"code": 200, "data": {}})", false, true},
        {"data as a list", R"({"code": 200, "data": [{"total": 2}]})", false, true},
        {"data as a number", R"({"code": 200, "data": 2})", false, true},
        {"data as null", R"({"code": 200, "data": null})", false, true},
        {"total as a list", R"({"code": 200, "data": {"total": [2]}})", false, true},
        {"total as an object", R"({"code": 200, "data": {"total": {"n": 2}}})", false, true},
        {"code as a list", R"({"code": [200], "data": {"total": 2}})", false, true},
        {"a list", R"([200, {"total": 2}])", false, true},
        {"a number", "200", false, true},
        // not JSON
        {"empty", "", false, true},
        {"truncated", R"({"code": 200, "data": {"total": 2})", false, true},
        {"cut in a number", R"({"code": 20)", false, true},
        {"deeply nested", std::string(4000, '['), false, true},
    };
    TempDir dir;
    const std::string file = dir / "VersionInfo.json";
    WriteText(file, VersionFile(server.Url("/api/")));
    UpdateLogOn log;
    for (const auto& c : cases) {
        server.Add("/api/P/1.0", {200, c.body});
        // Only the check runs between the start and end of the capture, so the text examined
        // belongs to this case alone. The capture must be ended before the next one starts.
        testing::internal::CaptureStderr();
        const bool update = CheckForUpdate(file, Quick());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(update, c.update) << c.what;
        // The comparison works both ways: the line must appear for a malformed answer and must be
        // absent for a well-formed one.
        EXPECT_EQ(said.find("update check: malformed answer") != std::string::npos, c.malformed)
            << c.what << ": " << said;
    }
}

TEST(UpdateCheck, VersionFilesThatCannotBeReadAreNoUpdateAndSaidSo) {
    LocalHttpServer server;
    server.Add("/api/P/1.0", {200, R"({"code": 200, "data": {"total": 3}})"});
    TempDir dir;
    const std::string file = VersionInfoPath(dir.path() + "/");
    const std::string url = server.Url("/api/");
    struct Case {
        const char* what;
        // An empty optional and an empty string are different cases: the first makes a folder, the
        // second a file of no bytes. The truncated text keeps 30 characters, which ends inside the
        // key "version", before its closing quote.
        std::optional<std::string> text;  // nothing: a folder in the file's place
    } cases[] = {
        {"a folder", std::nullopt},
        {"an empty file", ""},
        {"truncated", VersionFile(url).substr(0, 30)},
        {"a list", "[" + VersionFile(url) + "]"},
        {"a number for the version",
         R"({"product_name": "P", "version": 1e300, "update_url": ")" + url + R"("})"},
        {"a boolean for the name",
         R"({"product_name": true, "version": "1.0", "update_url": ")" + url + R"("})"},
        {"null for the address", R"({"product_name": "P", "version": "1.0", "update_url": null})"},
        {"a nested name",
         R"({"product_name": {"P": 1}, "version": "1.0", "update_url": ")" + url + R"("})"},
    };
    UpdateLogOn log;
    for (const auto& c : cases) {
        // This removes a file as well as a folder and accepts that nothing is there. Without it
        // the folder of the first case would stand in the way of the file of the second.
        fs::remove_all(file);
        if (c.text)
            WriteText(file, *c.text);
        else
            fs::create_directories(file);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(CheckForUpdate(file, Quick())) << c.what;
        const std::string said = testing::internal::GetCapturedStderr();
        // The report has to name the file, so that the reader of the log can tell which one was
        // refused.
        EXPECT_NE(said.find("update check: " + file), std::string::npos) << c.what << ": " << said;
    }
    // Several of the texts hold the server's real address, yet none of them may lead to a request.
    EXPECT_TRUE(server.Requests().empty());
    fs::remove_all(file);
    WriteText(file, VersionFile(url));
    EXPECT_TRUE(CheckForUpdate(file, Quick()));
}

// The client's global initialisation is done once, whichever thread asks first.
TEST(UpdateCheck, ChecksOnSeveralThreadsAtOnce) {
    LocalHttpServer server;
    server.Add("/api/P/1.0", {200, R"({"code": 200, "data": {"total": 2}})"});
    TempDir dir;
    const std::string file = dir / "VersionInfo.json";
    WriteText(file, VersionFile(server.Url("/api/")));
    std::atomic<int> updates{0};
    std::vector<std::thread> threads;
    HttpLimits limits = Quick();
    // With the 400 ms of the short limits, a busy machine could make one of the four checks time
    // out and count as no update.
    limits.totalTimeoutMs = 5000;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] { updates += CheckForUpdate(file, limits) ? 1 : 0; });
    // The threads use the file name, the limits and the counter by reference, so they must end
    // before these go out of scope. Joining also makes the count final before it is read.
    for (auto& t : threads) t.join();
    EXPECT_EQ(updates.load(), 4);
}

TEST(UpdateCheck, TaskRunsOnItsOwnThreadAndStopsWhenAsked) {
    LocalHttpServer server;
    // The answer is held back for a minute, so the transfer is still under way when the task below
    // is destroyed.
    server.Add("/api/P/1.0", {200, R"({"code": 200, "data": {"total": 2}})", "", 60000});
    TempDir dir;
    const std::string file = dir / "VersionInfo.json";
    WriteText(file, VersionFile(server.Url("/api/")));
    HttpLimits slow;  // the default limits: far longer than this test
    // Declared outside the block because the callback refers to it and it is read after the task
    // is gone.
    std::atomic<int> calls{0};
    {
        CUpdateCheckTask task;
        ASSERT_TRUE(task.Start(file, slow, [&](bool) { ++calls; }));
        EXPECT_TRUE(task.Running());
        // A second start is refused while the first check is running.
        EXPECT_FALSE(task.Start(file, slow, [&](bool) { ++calls; }));
        // Leaving the scope cancels the transfer; its result is dropped.
    }
    EXPECT_EQ(calls.load(), 0);

    // The route is replaced by one without the delay, so that the next task can finish within the
    // short limits.
    server.Add("/api/P/1.0", {200, R"({"code": 200, "data": {"total": 2}})"});
    CUpdateCheckTask task;
    // The value -1 tells a callback that never came from one that reported no update, which would
    // store 0.
    std::atomic<int> result{-1};
    ASSERT_TRUE(task.Start(file, Quick(), [&](bool u) { result = u ? 1 : 0; }));
    // The result is read as soon as the task stops running, so the callback must have returned
    // before Running() turns false.
    testwait::WaitFor([&] { return !task.Running(); });
    EXPECT_EQ(result.load(), 1);
}

// The transfers run in the helper program: after a check and a download this process has
// loaded none of the HTTP and TLS libraries.
TEST(UpdateCheck, TransfersLeaveNoHttpLibraryInTheProgram) {
    LocalHttpServer server;
    server.Add("/api/P/1.0", {200, R"({"code": 200, "data": {"total": 2}})"});
    server.Add("/files/f.bin", {200, "abc"});
    TempDir dir;
    const std::string file = dir / "VersionInfo.json";
    WriteText(file, VersionFile(server.Url("/api/")));
    // Both transfers must succeed, otherwise the search below would pass without having shown
    // anything.
    ASSERT_TRUE(CheckForUpdate(file, Quick()));
    ASSERT_TRUE(HttpDownloadToFile(server.Url("/files/f.bin"), dir / "f.bin", Quick()));
    // On Linux this file lists what is mapped into the process, including the path of each loaded
    // shared library.
    std::ifstream in("/proc/self/maps");
    // The extra parentheses around the first argument keep the line from being parsed as a
    // function declaration.
    const std::string maps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty text would contain none of the names and let the loop pass for the wrong reason.
    ASSERT_FALSE(maps.empty());
    for (const char* lib : {"libcurl", "libssl", "libgnutls", "libnghttp2", "libldap"})
        EXPECT_EQ(maps.find(lib), std::string::npos) << lib;
}

TEST(HttpDownload, WritesThroughATemporaryFileAndNeverAnExecutable) {
    LocalHttpServer server;
    std::string body(1300, '\0');
    // Since 7 and 256 share no factor, any 256 bytes in a row hold every byte value once. Zero
    // bytes and line ends are thus included, and a download that treated the body as text would
    // not match.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
    server.Add("/files/Setup.bin", {200, body});
    server.Add("/files/big.bin", {200, std::string(5000, 'b')});
    TempDir dir;
    const std::string target = dir / "Setup.bin";
    ASSERT_TRUE(HttpDownloadToFile(server.Url("/files/Setup.bin"), target, Quick()));
    EXPECT_EQ(ReadFileBytes(target), body);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask drops the file type bits. The mode 0644 has no execute bit for anyone.
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Failures leave the earlier file as it was and nothing beside it.
    struct {
        const char* what;
        std::string url;
    } failures[] = {
        {"404", server.Url("/files/none.bin")},
        {"too large", server.Url("/files/big.bin")},
        {"not a web address", "file:///etc/hostname"},
    };
    for (const auto& f : failures) {
        EXPECT_FALSE(HttpDownloadToFile(f.url, target, Quick())) << f.what;
        EXPECT_EQ(ReadFileBytes(target), body) << f.what;
    }
    // Only the target may remain: a temporary file left by the success or by one of the failures
    // would raise the count above 1.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST(Updater, StartsFromItsPlaceOnceAndSaysWhenMissing) {
    TempDir dir;
    const std::string folder = dir.path() + "/";
    // The folder is still empty, so there is nothing to start.
    EXPECT_EQ(LaunchAutoUpdate(folder), UpdaterStart::Missing);
    // A stand-in updater that leaves a mark and stays a moment.
    const std::string updater = UpdaterPath(folder);
    // In the script $0 is the path it was started by, so the mark lands beside the updater. The
    // sleep keeps the process alive long enough for the second launch to find it running.
    WriteText(updater, "#!/bin/sh\ntouch \"$0.started\"\nsleep 3\n");
    // Not executable: still missing.
    EXPECT_EQ(LaunchAutoUpdate(folder), UpdaterStart::Missing);
    // The permissions are replaced, not added to, and now include the execute bit that the written
    // file lacked.
    fs::permissions(updater, fs::perms::owner_all);
    ASSERT_EQ(LaunchAutoUpdate(folder), UpdaterStart::Started);
    // This has to follow the first launch at once, while the script is still sleeping.
    EXPECT_EQ(LaunchAutoUpdate(folder), UpdaterStart::AlreadyRunning);
    // A successful launch does not mean that the script has already run its first command, so the
    // mark is waited for.
    testwait::WaitFor([&] { return fs::exists(updater + ".started"); });
    EXPECT_TRUE(fs::exists(updater + ".started"));
}
