#pragma once
// Writes files on a thread of its own, so that saving a large macro library never holds up
// the UI thread.
//
// Contract:
// - Save(path, text) takes the complete new contents of the file and returns at once. The
//   caller builds the text on its own thread from its own data; the saver never sees the
//   caller's objects, so nothing is shared while the write runs. SaveBuiltText(path, build)
//   instead hands over a function that makes the text on the saver's thread from an
//   immutable snapshot the function owns.
// - Writes happen in the order the saves were handed over. A save that is still waiting when
//   a newer save of the same path arrives is dropped: the newer one takes its turn at the
//   end of the queue. So a file only ever moves forward to a later state, and a burst of
//   edits costs one write. A dropped builder (and the snapshot it holds) is let go on the
//   saver's thread, not on the caller's.
// - Every write is atomic (platform/Files.h: a temporary file beside the target, flushed,
//   then renamed over it). Readers, and a crash at any point, find the previous complete
//   file or the new complete file, never a part of one.
// - keepAside: before the file is first replaced, its current contents are copied to that
//   path (used to keep an unreadable library). When the copy cannot be made the save is not
//   written (the original must not be lost) and is reported; the copy is tried again before
//   the next save of that path.
// - A write that fails is reported through the failure handler, on the saver's thread, with
//   the path and a short English reason. The saver does not retry: the next save of the
//   path carries the newest text. The handler must not call back into the saver.
// - Flush() returns when every save handed over before it is written or has failed. The
//   destructor flushes, then stops the thread: nothing handed over is lost at shut-down.
// - The saver is used from one thread (the UI thread); Save, Flush and the destructor must
//   not be called from the failure handler.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct MacroSaveFailure {
    std::string path;
    std::string reason;
};

class MacroSaver {
public:
    using FailureHandler = std::function<void(const MacroSaveFailure&)>;
    // Writes bytes to path atomically; false on failure. Tests replace it.
    using FileWriter = std::function<bool(const std::string& path, const std::string& bytes)>;

    explicit MacroSaver(FailureHandler onFailure = {}, FileWriter writer = {});
    ~MacroSaver();
    MacroSaver(const MacroSaver&) = delete;
    MacroSaver& operator=(const MacroSaver&) = delete;

    void Save(std::string path, std::string text, std::string keepAside = {});
    // As Save, but the text is made on the saver's thread, into one of its buffers, just
    // before the write: build must only read what it owns or what nobody changes any more (a
    // snapshot). A save dropped for a newer one is never built.
    using TextBuilder = std::function<void(std::string& out)>;
    void SaveBuiltText(std::string path, TextBuilder build, std::string keepAside = {});
    void Flush();

    // A buffer for the next text, with room left by earlier saves, so that a large library
    // is serialised without fresh memory each time. With no spare left, a save of path that
    // still waits gives up its buffer: the save of path the caller hands over next would drop
    // it anyway (its keep-aside copy is still made first).
    std::string TakeBuffer(const std::string& path = {});

    // Readies up to two buffers of at least bytes on the saver's thread, the memory touched
    // there: the first saves of a large library then fault no fresh pages on the caller's
    // thread (on some machines about 70 ms for 12 MB). Flush waits for it too.
    void Prepare(std::size_t bytes);

    // The keep-aside copy for path that could not be made yet ("" when none); the saver
    // forgets it, as the caller now makes the copy before it writes path itself.
    std::string TakeOwedKeepAside(const std::string& path);

    // Files written, and saves dropped for a newer one, since the start.
    std::uint64_t WritesDone() const;
    std::uint64_t SavesDropped() const;

private:
    struct Job {
        std::string path;
        std::string text;
        std::string keepAside;
        TextBuilder build;  // makes text on the saver's thread when set
    };

    void Queue(Job job);

    void Run();
    bool Write(Job& job);
    void Recycle(std::string text);

    FailureHandler onFailure_;
    FileWriter writer_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    // Builders of dropped saves, let go on the saver's thread.
    std::vector<TextBuilder> droppedBuilds_;
    bool busy_ = false;
    bool stopping_ = false;
    std::uint64_t writes_ = 0;
    std::uint64_t dropped_ = 0;
    std::vector<std::string> spare_;
    std::size_t prepareBytes_ = 0;  // buffers asked for by Prepare, not made yet
    // Keep-aside copies that could not be made yet, by path.
    std::map<std::string, std::string> owedKeepAside_;
    std::thread thread_;
};
