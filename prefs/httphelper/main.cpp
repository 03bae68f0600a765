// talq_http URL CONNECT_MS TOTAL_MS MAX_BYTES
//
// One GET with libcurl's easy interface. The body goes to standard output as it arrives; when
// the transfer is over, one line "<transferred 0|1> <status> <error text>" goes to descriptor 3.
// Only http and https are asked, also for redirections, which are not followed; a body larger
// than MAX_BYTES ends the transfer as a failure. The exit code is 0 when the trailer was written.
#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

struct Sink {
    std::size_t written = 0;
    std::size_t limit = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

bool WriteAll(int fd, const char* data, std::size_t n) {
    std::size_t off = 0;
    while (off < n) {
        const ssize_t w = ::write(fd, data + off, n - off);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        off += static_cast<std::size_t>(w);
    }
    return true;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->written + n > sink->limit) {
        sink->tooLarge = true;
        return 0;  // ends the transfer
    }
    if (!WriteAll(1, data, n)) {
        sink->writeFailed = true;
        return 0;
    }
    sink->written += n;
    return n;
}

size_t IgnoreHeaders(char*, size_t size, size_t count, void*) {
    return size * count;
}

long Number(const char* text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end && *end == '\0' && n >= 0 ? n : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string url = argv[1];
    const long connectMs = Number(argv[2]);
    const long totalMs = Number(argv[3]);
    const long maxBytes = Number(argv[4]);
    if (connectMs < 0 || totalMs < 0 || maxBytes < 0) return 2;

    long status = 0;
    bool transferred = false;
    std::string error;
    Sink sink;
    sink.limit = static_cast<std::size_t>(maxBytes);
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        error = "no HTTP client";
    } else if (CURL* curl = curl_easy_init(); !curl) {
        error = "no HTTP client";
    } else {
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 50L);
        curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalMs);
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, IgnoreHeaders);
        const CURLcode rc = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        if (rc == CURLE_OK)
            transferred = true;
        else if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            error = "answer too large";
        else if (sink.writeFailed)
            error = "cannot pass the answer on";
        else
            error = curl_easy_strerror(rc);
        curl_global_cleanup();
    }
    for (char& c : error)
        if (c == '\n' || c == '\r') c = ' ';
    const std::string trailer =
        std::to_string(transferred ? 1 : 0) + " " + std::to_string(status) + " " + error + "\n";
    return WriteAll(3, trailer.data(), trailer.size()) ? 0 : 3;
}
