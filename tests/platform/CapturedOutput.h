#pragma once
// The process's standard output and error (file descriptors 1 and 2, so whatever any thread or
// library writes there) go to two files while a CapturedOutput lives, or until Stop.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

class CapturedOutput {
public:
    // outPath and errPath: the files that take the two streams (made anew).
    CapturedOutput(std::string outPath, std::string errPath)
        : outPath_(std::move(outPath)), errPath_(std::move(errPath)) {
        Flush();
        savedOut_ = ::dup(STDOUT_FILENO);
        savedErr_ = ::dup(STDERR_FILENO);
        Redirect(outPath_, STDOUT_FILENO);
        Redirect(errPath_, STDERR_FILENO);
    }
    ~CapturedOutput() { Stop(); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Puts the streams back; what they took stays in the files.
    void Stop() {
        if (savedOut_ < 0) return;
        Flush();
        ::dup2(savedOut_, STDOUT_FILENO);
        ::dup2(savedErr_, STDERR_FILENO);
        ::close(savedOut_);
        ::close(savedErr_);
        savedOut_ = savedErr_ = -1;
    }
    bool Capturing() const { return savedOut_ >= 0 && savedErr_ >= 0; }
    std::string Out() const { return Read(outPath_); }
    std::string Err() const { return Read(errPath_); }

private:
    static void Flush() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }
    static void Redirect(const std::string& path, int fd) {
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0) return;
        ::dup2(file, fd);
        ::close(file);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string outPath_, errPath_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};
