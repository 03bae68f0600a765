/*
 * Writes files on a thread of its own, so that callers only queue a path with its text, or with a
 * function that builds the text. Queue keeps at most one waiting job per path, a newer save
 * replacing the older one. Run takes jobs from the front, builds and writes them with mutex_
 * released, and passes the used string to Recycle, from where TakeBuffer or a later build reuses
 * its memory. Flush waits on idle_ until the queue, the running job and any requested preparation
 * are done; the destructor flushes, then stops the thread.
 */
#include "macro/MacroSaver.h"

#include <algorithm>
#include <utility>

#include "platform/Files.h"

// An empty writer selects the atomic file write. The thread starts in the body, once the members
// Run uses have been initialised.
MacroSaver::MacroSaver(FailureHandler onFailure, FileWriter writer)
    : onFailure_(std::move(onFailure)),
      writer_(writer ? std::move(writer) : FileWriter([](const std::string& p, const std::string& b) {
          return WriteFileAtomic(p, b);
      })) {
    thread_ = std::thread([this] { Run(); });
}

MacroSaver::~MacroSaver() {
    Flush();
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the change cannot fall between Run's check of its condition and
        // its sleep; the wake would be lost and join would hang.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MacroSaver::Save(std::string path, std::string text, std::string keepAside) {
    Queue(Job{std::move(path), std::move(text), std::move(keepAside), {}});
}

void MacroSaver::SaveBuiltText(std::string path, TextBuilder build, std::string keepAside) {
    Queue(Job{std::move(path), {}, std::move(keepAside), std::move(build)});
}

void MacroSaver::Queue(Job job) {
    std::string dropped;
    {
        std::lock_guard lock(mutex_);
        auto older = std::find_if(queue_.begin(), queue_.end(),
                                  [&](const Job& j) { return j.path == job.path; });
        if (older != queue_.end()) {
            // The file to keep aside outlives the save that asked for it: Save(p, t1, "a")
            // followed by Save(p, t2, "") leaves one job with t2 and "a". A name given by the
            // newer save wins.
            if (job.keepAside.empty()) job.keepAside = std::move(older->keepAside);
            dropped = std::move(older->text);
            // It may hold a large snapshot: the saver's thread lets it go.
            if (older->build) droppedBuilds_.push_back(std::move(older->build));
            queue_.erase(older);
            ++dropped_;
        }
        // The replacement goes to the back, behind waiting jobs for other paths. A job already
        // being written has left the queue and is not replaced.
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    // Outside the block above because Recycle locks mutex_ itself.
    if (!dropped.empty()) Recycle(std::move(dropped));
}

void MacroSaver::Prepare(std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        prepareBytes_ = std::max(prepareBytes_, bytes);
    }
    wake_.notify_one();
}

// Must not be called from the failure handler or a text builder: both run on the saver's thread
// while busy_ is set, so the wait would not end. Dropped builders are not waited for.
void MacroSaver::Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_ && !prepareBytes_; });
}

// Hands out an empty string, with reusable memory where there is some. With no spare left it
// withdraws the waiting save for path and takes its text, so the caller has to queue a new save
// for that path.
std::string MacroSaver::TakeBuffer(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
        std::string b = std::move(spare_.back());
        spare_.pop_back();
        return b;
    }
    auto waiting = std::find_if(queue_.begin(), queue_.end(),
                                [&](const Job& j) { return !path.empty() && j.path == path; });
    if (waiting == queue_.end()) return {};
    std::string b = std::move(waiting->text);
    // The withdrawn job's request to keep the old file is noted here, and Write picks it up with
    // the next save of the path.
    if (!waiting->keepAside.empty()) owedKeepAside_[path] = std::move(waiting->keepAside);
    if (waiting->build) {
        droppedBuilds_.push_back(std::move(waiting->build));
        wake_.notify_one();
    }
    queue_.erase(waiting);
    ++dropped_;
    if (queue_.empty() && !busy_) idle_.notify_all();
    b.clear();
    return b;
}

std::uint64_t MacroSaver::WritesDone() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::uint64_t MacroSaver::SavesDropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::string MacroSaver::TakeOwedKeepAside(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = owedKeepAside_.find(path);
    if (it == owedKeepAside_.end()) return {};
    std::string aside = std::move(it->second);
    owedKeepAside_.erase(it);
    return aside;
}

void MacroSaver::Recycle(std::string text) {
    text.clear();
    std::lock_guard lock(mutex_);
    if (spare_.size() < 2) spare_.push_back(std::move(text));
}

void MacroSaver::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] {
            return stopping_ || !queue_.empty() || prepareBytes_ || !droppedBuilds_.empty();
        });
        if (!droppedBuilds_.empty()) {
            // Moved out and destroyed with the lock released, since freeing a large snapshot would
            // otherwise hold up callers. The queue is looked at only after locking again, as it
            // may have changed meanwhile.
            std::vector<TextBuilder> gone = std::move(droppedBuilds_);
            droppedBuilds_.clear();
            lock.unlock();
            gone.clear();
            lock.lock();
        }
        if (queue_.empty() && stopping_) return;  // everything is written
        if (queue_.empty() && !prepareBytes_) continue;
        // Buffers are prepared only when no job waits. busy_ takes over from the zeroed
        // prepareBytes_, so Flush keeps waiting. With one spare held, one more is made.
        if (queue_.empty()) {
            const std::size_t bytes = std::exchange(prepareBytes_, 0);
            const std::size_t missing = spare_.size() < 2 ? 2 - spare_.size() : 0;
            busy_ = true;
            lock.unlock();
            std::vector<std::string> made(missing);
            for (std::string& b : made) {
                b.resize(bytes);  // touches every page here, not on the caller's thread
                b.clear();
            }
            lock.lock();
            // Checked again because Recycle may have added spares while the lock was released.
            for (std::string& b : made)
                if (spare_.size() < 2) spare_.push_back(std::move(b));
            busy_ = false;
            idle_.notify_all();
            continue;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        if (job.build && !spare_.empty()) {
            job.text = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();
        if (job.build) {
            job.build(job.text);
            job.build = nullptr;  // the snapshot goes before the write
        }
        const bool written = Write(job);
        Recycle(std::move(job.text));
        lock.lock();
        if (written) ++writes_;
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
}

// Called without the lock, so the handler may queue saves. The previous file is copied aside
// before path is overwritten; if that copy fails, path is left untouched. When the old file cannot
// be read, the write goes ahead without a copy.
bool MacroSaver::Write(Job& job) {
    const auto fail = [&](std::string reason) {
        if (onFailure_) onFailure_(MacroSaveFailure{job.path, std::move(reason)});
    };
    if (job.keepAside.empty()) job.keepAside = TakeOwedKeepAside(job.path);
    if (!job.keepAside.empty()) {
        if (auto old = ReadFileBytes(job.path)) {
            if (!writer_(job.keepAside, *old)) {
                {
                    std::lock_guard lock(mutex_);
                    // Owed again, so that the next save of this path retries the copy before
                    // replacing the file.
                    owedKeepAside_[job.path] = job.keepAside;
                }
                fail("cannot keep the previous file as " + job.keepAside);
                return false;
            }
        }
    }
    if (writer_(job.path, job.text)) return true;
    fail("cannot write " + job.path);
    return false;
}
