#pragma once
// The update check and the outside updater.
//
// The version file "AutoUpdate/res/version/VersionInfo.json" below the program folder names the
// product, the installed version and the update server's query address:
//   {"product_name": "...", "version": "...", "update_url": "..."}
// The check asks update_url + product_name + "/" + version (plain concatenation) and counts as an
// update a 200 answer whose body is strict JSON with "code" 200 and "data"."total" >= 1. Every
// failure (version file, network, answer) is no update; nothing is shown and nothing throws.
//
// The updater is a separate program at "AutoUpdate/AutoUpdate" below the program folder; it is
// started detached with an argument list, never through a shell.
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "prefs/Http.h"

struct VersionInfo {
    std::string productName;
    std::string version;
    std::string updateUrl;
};

// programFolder ends with "/" or is empty (the current directory).
std::string VersionInfoPath(const std::string& programFolder);
std::string UpdaterPath(const std::string& programFolder);

// nullopt when the file cannot be read, is not JSON, or a key is missing or not a string.
std::optional<VersionInfo> ReadVersionInfo(const std::string& path);
std::string UpdateQueryUrl(const VersionInfo& info);
// The answer test on a body of a 200 answer.
bool IsUpdateAnswer(const std::string& body);

// Reads the version file, asks the server and tests the answer. Blocks: off the UI thread.
bool CheckForUpdate(const std::string& versionFile, const HttpLimits& limits = {},
                    const std::atomic<bool>* cancel = nullptr);

enum class UpdaterStart { Started, AlreadyRunning, Missing, Failed };
// Starts the updater unless it runs already (a running one keeps its own window).
UpdaterStart LaunchAutoUpdate(const std::string& programFolder);

// One check at a time on a worker thread. done runs on that thread with the result, unless the
// check was cancelled; the destructor cancels a running check and waits for it.
class CUpdateCheckTask {
public:
    // False (and nothing started) while a check runs.
    bool Start(const std::string& versionFile, const HttpLimits& limits,
               std::function<void(bool update)> done);
    bool Running() const { return m_task.Running(); }
    void Stop() { m_task.Stop(); }

private:
    CHttpTask m_task;
};
