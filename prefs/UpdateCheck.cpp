/*
 * Decides whether the server offers an update and starts the separate updater program. A check
 * runs from the version file to the query address, one HTTP GET and the test of the answer, and a
 * failing step ends it as "no update" with a log line where the cause is a broken file, transfer
 * or body. CUpdateCheckTask wraps that blocking chain in a worker task. LaunchAutoUpdate is
 * independent of the check and remembers its last start in statics shared by its callers.
 */
#include "prefs/UpdateCheck.h"

#include <fstream>
#include <mutex>
#include <iterator>
#include <sstream>
#include <nlohmann/json.hpp>
#include <unistd.h>
#include <cstdlib>

#include "platform/Log.h"
#include "platform/Files.h"
#include "platform/JsonNumber.h"
#include "platform/OpenUrl.h"

std::string VersionInfoPath(const std::string& programFolder) {
    return programFolder + "AutoUpdate/res/version/VersionInfo.json";
}

std::string UpdaterPath(const std::string& programFolder) {
    return programFolder + "AutoUpdate/AutoUpdate";
}

namespace {

// An answer that is not what the server promises: no update, and said why.
bool Malformed(const char* why) {
    TALQ_LOG(LogCat::Update, "update check: malformed answer: " << why);
    return false;
}

}  // namespace

std::optional<VersionInfo> ReadVersionInfo(const std::string& path) {
    const auto bytes = ReadFileBytes(path);
    if (!bytes) {
        TALQ_LOG(LogCat::Update, "update check: " << path << ": cannot be read");
        return std::nullopt;
    }
    try {
        // Read as a stream reads it: one value, what follows it is not looked at.
        std::istringstream in(*bytes);
        nlohmann::json doc;
        in >> doc;
        VersionInfo info;
        // at() throws on a missing key and get on a wrong type; both land in the catch below, so a
        // partly filled info is never returned.
        info.productName = doc.at("product_name").get<std::string>();
        info.version = doc.at("version").get<std::string>();
        info.updateUrl = doc.at("update_url").get<std::string>();
        return info;
    } catch (const nlohmann::json::exception& e) {
        TALQ_LOG(LogCat::Update, "update check: " << path << ": " << e.what());
        return std::nullopt;
    }
}

std::string UpdateQueryUrl(const VersionInfo& info) {
    // No separator is put after updateUrl: "base/" with "app" and "1.0" gives "base/app/1.0",
    // while "base" would give "baseapp/1.0".
    return info.updateUrl + info.productName + "/" + info.version;
}

bool IsUpdateAnswer(const std::string& body) {
    // Parsing without exceptions yields a discarded value for bad JSON. That is no object, so the
    // next test catches it too.
    const auto doc = nlohmann::json::parse(body, nullptr, false, false);
    if (!doc.is_object()) return Malformed("not a JSON object");
    const auto code = doc.find("code");
    if (code == doc.end()) return Malformed("no \"code\"");
    const auto codeValue = CheckedJsonInteger<int>(*code);
    if (!codeValue) return Malformed("\"code\" is not an integer");
    // Another code is a well-formed "no", so it is not logged as malformed.
    if (*codeValue != 200) return false;
    const auto data = doc.find("data");
    if (data == doc.end() || !data->is_object()) return Malformed("no \"data\" object");
    const auto total = data->find("total");
    if (total == data->end()) return Malformed("no \"data\".\"total\"");
    const auto totalValue = CheckedJsonInteger<int>(*total);
    if (!totalValue) return Malformed("\"data\".\"total\" is not an integer");
    return *totalValue >= 1;
}

bool CheckForUpdate(const std::string& versionFile, const HttpLimits& limits,
                    const std::atomic<bool>* cancel) {
    const auto info = ReadVersionInfo(versionFile);
    if (!info) return false;
    const HttpAnswer answer = HttpGet(UpdateQueryUrl(*info), limits, cancel);
    if (!answer.transferred) {
        TALQ_LOG(LogCat::Update, "update check: " << answer.error);
        return false;
    }
    // Another status than 200 ends as no update without its body being parsed.
    return answer.status == 200 && IsUpdateAnswer(answer.body);
}

UpdaterStart LaunchAutoUpdate(const std::string& programFolder) {
    std::string path = UpdaterPath(programFolder);
    if (!path.empty() && path[0] != '/') {
        // Relative to the current directory, which is the program folder.
        char* cwd = realpath(".", nullptr);
        if (!cwd) return UpdaterStart::Failed;
        // With "/opt/app" as the current directory this gives "/opt/app/AutoUpdate/AutoUpdate".
        // realpath allocated cwd, so it is freed after the copy.
        path = std::string(cwd) + "/" + path;
        free(cwd);
    }
    if (!IsExecutableFile(path)) return UpdaterStart::Missing;
    // The updater this program started last, for the moment after its start when /proc does
    // not show its command line yet.
    static std::mutex startedLock;
    static std::string startedPath;
    static std::shared_ptr<const std::atomic<bool>> started;
    // Held from the running test through the start, so two callers at once cannot both find
    // nothing running and start two updaters.
    std::lock_guard<std::mutex> lock(startedLock);
    const bool ours = started && started->load() && startedPath == path;
    if (ours || IsProgramRunning(path)) return UpdaterStart::AlreadyRunning;
    if (!StartDetached(path, {}, &started)) return UpdaterStart::Failed;
    startedPath = path;
    return UpdaterStart::Started;
}

bool CUpdateCheckTask::Start(const std::string& versionFile, const HttpLimits& limits,
                             std::function<void(bool)> done) {
    return m_task.Start([versionFile, limits, done = std::move(done)](const auto& cancel) {
        const bool update = CheckForUpdate(versionFile, limits, &cancel);
        // Cancel is looked at again after the blocking check, so a result that comes after a
        // cancel is dropped.
        if (!cancel.load() && done) done(update);
    });
}
