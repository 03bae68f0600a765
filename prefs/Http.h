#pragma once
// HTTP for the update check and the version window, on libcurl's easy interface.
//
// Contract:
// - Only http:// and https:// addresses are asked (IsWebAddress); curl is told the same for
//   the request and for any redirection, so no other scheme is ever reached.
// - Redirections are not followed: a 301 or 302 is an answer like any other.
// - Every transfer has a connect time-out and a total time-out, and an answer is bounded: a
//   body larger than maxBytes ends the transfer as a failure.
// - curl's global initialisation runs once per process, on first use, from any thread.
// - Calls block their thread; run them off the UI thread. cancel, when given, is polled during
//   the transfer and ends it early as a failure.
#include <atomic>
#include <cstddef>
#include <string>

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

// curl_global_init, once per process (later calls do nothing).
void EnsureHttpClientReady();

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
