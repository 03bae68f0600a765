#include "prefs/Http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/OpenUrl.h"

namespace {

struct Sink {
    std::string* text = nullptr;  // into memory
    int fd = -1;                  // or into a file
    std::size_t written = 0;
    std::size_t limit = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->written + n > sink->limit) {
        sink->tooLarge = true;
        return 0;  // ends the transfer
    }
    if (sink->text) {
        CurlWriteToString(data, size, count, sink->text);
    } else {
        size_t off = 0;
        while (off < n) {
            const ssize_t w = ::write(sink->fd, data + off, n - off);
            if (w <= 0) {
                sink->writeFailed = true;
                return 0;
            }
            off += static_cast<size_t>(w);
        }
    }
    sink->written += n;
    return n;
}

size_t IgnoreHeaders(char*, size_t size, size_t count, void*) {
    return size * count;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel && cancel->load() ? 1 : 0;
}

HttpAnswer Transfer(const std::string& url, const HttpLimits& limits,
                    const std::atomic<bool>* cancel, Sink& sink) {
    HttpAnswer answer;
    if (!IsWebAddress(url)) {
        answer.error = "not an http or https address";
        return answer;
    }
    EnsureHttpClientReady();
    CURL* curl = curl_easy_init();
    if (!curl) {
        answer.error = "no HTTP client";
        return answer;
    }
    sink.limit = limits.maxBytes;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 50L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, IgnoreHeaders);
    // The progress hook only polls the cancel flag; no meter is shown.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_cleanup(curl);
    if (rc == CURLE_OK) {
        answer.transferred = true;
    } else if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        answer.error = "answer too large";
    } else {
        answer.error = curl_easy_strerror(rc);
    }
    return answer;
}

}  // namespace

void EnsureHttpClientReady() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

size_t CurlWriteToString(char* data, size_t size, size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

HttpAnswer HttpGet(const std::string& url, const HttpLimits& limits,
                   const std::atomic<bool>* cancel) {
    std::string body;
    Sink sink;
    sink.text = &body;
    HttpAnswer answer = Transfer(url, limits, cancel, sink);
    if (answer.transferred) answer.body = std::move(body);
    return answer;
}

bool HttpDownloadToFile(const std::string& url, const std::string& target,
                        const HttpLimits& limits, const std::atomic<bool>* cancel) {
    if (target.empty() || target.back() == '/') return false;
    std::string temp = target + ".partXXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    Sink sink;
    sink.fd = fd;
    const HttpAnswer answer = Transfer(url, limits, cancel, sink);
    bool ok = answer.transferred && answer.status == 200 && !sink.writeFailed;
    ok = fchmod(fd, 0644) == 0 && ok;
    ok = fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

CHttpTask::~CHttpTask() {
    Stop();
}

bool CHttpTask::Start(std::function<void(const std::atomic<bool>&)> work) {
    if (m_running.load()) return false;
    if (m_thread.joinable()) m_thread.join();
    m_cancel = false;
    m_running = true;
    m_thread = std::thread([this, work = std::move(work)] {
        work(m_cancel);
        m_running = false;
    });
    return true;
}

void CHttpTask::Stop() {
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
    m_running = false;
}
