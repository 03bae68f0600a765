/*
 * Serves canned replies to HTTP clients inside a test process. The constructor opens the listening
 * socket and starts the thread, which accepts a connection, reads the request head, looks up the
 * path and replies before accepting the next. The test's thread and the server's share the routes
 * and the request log under one mutex, and an atomic flag ends the loops. Routes can be added
 * while it runs; an unknown path gets a 404.
 */
#pragma once
// A tiny HTTP/1.0 server on the loopback address for tests: port 0 (the system picks one), one
// connection at a time on its own thread. Each path answers as its route says; a route may
// delay its answer (a slow server) and is cut short when the server stops.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalHttpServer {
public:
    struct Route {
        Route(int s = 200, std::string b = {}, std::string h = {}, int d = 0)
            : status(s), body(std::move(b)), extraHeaders(std::move(h)), delayMs(d) {}
        int status;
        std::string body;
        std::string extraHeaders;  // "Name: value\r\n" lines
        int delayMs;               // before anything is sent
    };

    LocalHttpServer() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_listen, 8);
        socklen_t len = sizeof addr;
        // Reads back the port the system chose, which Url needs.
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~LocalHttpServer() {
        // The flag must precede the join, or Serve would never return; the socket closes last
        // because the thread still polls it until then.
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }

    void Add(const std::string& path, Route route) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routes[path] = std::move(route);
    }
    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Request lines seen so far ("GET /path").
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    // Waits in slices of at most 20 ms so that a stop is noticed soon; with 7 ms left it polls for
    // 7. False means timeout or stop.
    bool WaitReadable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!m_stop) {
            const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  end - std::chrono::steady_clock::now())
                                                  .count());
            if (left <= 0) return false;
            if (poll(&p, 1, left < 20 ? left : 20) > 0) return true;
        }
        return false;
    }

    void Serve() {
        while (!m_stop) {
            if (!WaitReadable(m_listen, 1000000)) continue;
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            Handle(fd);
            close(fd);
        }
    }

    void Handle(int fd) {
        std::string request;
        char buf[1024];
        // The head may arrive in pieces, so reading goes on to the blank line; each piece gets its
        // own 2000 ms.
        while (request.find("\r\n\r\n") == std::string::npos && WaitReadable(fd, 2000)) {
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        const size_t sp1 = request.find(' ');
        const size_t sp2 = request.find(' ', sp1 + 1);
        // For "GET /a HTTP/1.0" the spaces are at 3 and 6, so 6 - 3 - 1 = 2 characters give "/a".
        const std::string path =
            sp1 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
        Route route{404, "not found", "", 0};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back("GET " + path);
            // The route is copied, so the delay and the sending run without the lock and do not
            // block Add or Requests.
            if (auto it = m_routes.find(path); it != m_routes.end()) route = it->second;
        }
        if (route.delayMs) {
            // A slow server: wait, unless the client gives up or the server stops first.
            pollfd p{fd, POLLIN, 0};
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(route.delayMs);
            while (!m_stop && std::chrono::steady_clock::now() < end) {
                // Peeking leaves any data unread; a result of 0 means the client closed the
                // connection, so nothing is sent.
                if (poll(&p, 1, 20) > 0 && recv(fd, buf, sizeof buf, MSG_PEEK) <= 0) return;
            }
            if (m_stop) return;
        }
        // extraHeaders is inserted as it stands, so each line in it must bring its own line end.
        std::string head = "HTTP/1.0 " + std::to_string(route.status) + " X\r\nContent-Length: " +
                           std::to_string(route.body.size()) + "\r\n" + route.extraHeaders +
                           "Connection: close\r\n\r\n";
        const std::string all = head + route.body;
        size_t off = 0;
        while (off < all.size()) {
            // send may take only part of the data, hence the offset; MSG_NOSIGNAL turns a vanished
            // client into an error instead of a SIGPIPE.
            const ssize_t n = send(fd, all.data() + off, all.size() - off, MSG_NOSIGNAL);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::map<std::string, Route> m_routes;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};
