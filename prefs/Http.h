#pragma once
// HTTP for the update check and the version window. Each transfer runs libcurl's easy
// interface in the helper program talq_http beside the executable, so that libcurl and its TLS
// libraries are loaded only while a transfer runs, and never into this process.
//
// Contract:
// - Only http:// and https:// addresses are asked (IsWebAddress); curl is told the same for
//   the request and for any redirection, so no other scheme is ever reached.
// - Redirections are not followed: a 301 or 302 is an answer like any other.
// - Every transfer has a connect time-out and a total time-out, and an answer is bounded: a
//   body larger than maxBytes ends the transfer as a failure.
// - A transfer whose helper is missing fails like a network fault.
// - Calls block their thread; run them off the UI thread. cancel, when given, is polled during
//   the transfer (every 50 ms) and ends it early as a failure: the helper is stopped.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

struct HttpLimits {
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 20000;
    std::size_t maxBytes = 256 * 1024;
};

struct HttpAnswer {
    bool transferred = false;  // an HTTP answer arrived whole, within the limits
    long status = 0;           // its status code
    std::string body;
    std::string error;  // why not transferred
};

// The helper program beside the executable; empty when it is missing or cannot be run.
std::string HttpHelperPath();

// libcurl's write callback: appends size * count bytes to the std::string at text and returns
// size * count.
size_t CurlWriteToString(char* data, size_t size, size_t count, void* text);

// GET url into memory.
HttpAnswer HttpGet(const std::string& url, const HttpLimits& limits = {},
                   const std::atomic<bool>* cancel = nullptr);

// GET url and store a 200 answer's body at target: written to a temporary file beside it and
// renamed over it when complete, with mode 0644 (never executable). Nothing is left behind on
// failure. True when target holds the answer.
bool HttpDownloadToFile(const std::string& url, const std::string& target,
                        const HttpLimits& limits = {}, const std::atomic<bool>* cancel = nullptr);

// One piece of network work at a time on a worker thread, with a cancel flag that the work
// hands to the transfers. The destructor cancels running work and waits for it (transfers poll
// the flag, so this is prompt).
class CHttpTask {
public:
    CHttpTask() = default;
    ~CHttpTask();
    CHttpTask(const CHttpTask&) = delete;
    CHttpTask& operator=(const CHttpTask&) = delete;

    // False (and nothing started) while work runs.
    bool Start(std::function<void(const std::atomic<bool>& cancel)> work);
    bool Running() const { return m_running.load(); }
    // Cancels running work and waits for its thread.
    void Stop();

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_running{false};
};
