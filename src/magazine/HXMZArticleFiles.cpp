#include "HXMZArticleFiles.h"

#include <foundation/NotificationCenter.h>
#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>
#include <foundation/ServerText.h>
#include <helpers/NameLimits.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

char const* const HXMZArticleFilesDidReadNotification = "HXMZArticleFilesDidReadNotification";

namespace {

// What tells one file at a path from another: a file replaced by a newer download, even of the same
// size, has another inode or time of change.
struct Stamp {
    dev_t device { 0 };
    ino_t inode { 0 };
    off_t size { 0 };
    // Kept apart: a time far ahead (a clock set wrong) would not fit as nanoseconds.
    int64_t changedSeconds { 0 };
    int64_t changedNanoseconds { 0 };
    bool operator==(Stamp const&) const = default;
};

Stamp stampOf(struct stat const& info)
{
    return { info.st_dev, info.st_ino, info.st_size, int64_t(info.st_mtim.tv_sec), int64_t(info.st_mtim.tv_nsec) };
}

bool readable(struct stat const& info)
{
    return S_ISREG(info.st_mode) && uint64_t(info.st_size) <= HXMZArticleFiles::MaxFileBytes;
}

// The path's file when it may be read: a regular file (not a link) within the size.
std::optional<Stamp> regularFile(std::string const& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !readable(info))
        return std::nullopt;
    return stampOf(info);
}

struct Result {
    std::string path;
    std::optional<Stamp> stamp;
    std::optional<Foundation::Value> value;
};

// On the worker: the file opened once (never through a link), checked as opened, read whole, parsed.
Result readFile(std::string const& path)
{
    Result result { path, std::nullopt, std::nullopt };
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return result;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !readable(info)) {
        ::close(fd);
        return result;
    }
    result.stamp = stampOf(info);
    std::string text(size_t(info.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        auto n = ::read(fd, text.data() + got, text.size() - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    text.resize(got);
    result.value = Foundation::ServerText::parseJson(text);
    // The title is shown in lists and headings: it is bounded here, off the window's thread, for
    // the list and the page alike.
    if (result.value && result.value->isDictionary()) {
        auto* title = result.value->dictionary().find("title");
        if (title && !title->isNull() && !title->isArray() && !title->isDictionary())
            *title = Foundation::Value(NameLimits::cleanedTitle(title->toString()));
    }
    return result;
}

}

struct HXMZArticleFiles::Impl : std::enable_shared_from_this<HXMZArticleFiles::Impl> {
    // Shared with the worker, under the mutex.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> queue;
    std::vector<Result> done;
    size_t inFlight { 0 };
    bool workerRunning { false };
    bool deliveryScheduled { false };
    bool retired { false };

    // Main thread only.
    struct Entry {
        std::optional<Stamp> stamp;
        File file;
        bool reading { false };
        bool wantWhole { false };
        uint64_t bytes { 0 };
        uint64_t lastUse { 0 };
    };
    std::map<std::string, Entry> entries;
    uint64_t uses { 0 };
    uint64_t keptBytes { 0 };
    Foundation::RealWork::Token work;

    void enqueue(std::string const& path)
    {
        if (!work)
            work = Foundation::RealWork::begin();
        std::lock_guard lock(mutex);
        queue.push_back(path);
        ++inFlight;
        if (workerRunning)
            return;
        workerRunning = true;
        std::thread([self = shared_from_this()] { self->runWorker(); }).detach();
    }

    void runWorker()
    {
        std::unique_lock lock(mutex);
        while (!queue.empty()) {
            auto path = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            Result result { path, std::nullopt, std::nullopt };
            // On this thread a throw would end the application: a file that cannot be read gives
            // nothing, as a malformed one does.
            try {
                result = readFile(path);
            } catch (std::exception const&) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
                // Under the fuzzer a throw is a finding, not a refusal.
                throw;
#endif
                result = Result { path, std::nullopt, std::nullopt };
            }
            lock.lock();
            done.push_back(std::move(result));
            --inFlight;
            changed.notify_all();
            if (!deliveryScheduled) {
                deliveryScheduled = true;
                Foundation::RunLoop::main().performOnMain([self = shared_from_this()] { self->deliver(); });
            }
        }
        workerRunning = false;
        changed.notify_all();
    }

    // On the main thread: takes what the worker read.
    void deliver()
    {
        std::vector<Result> results;
        bool settled;
        {
            std::lock_guard lock(mutex);
            results.swap(done);
            deliveryScheduled = false;
            settled = inFlight == 0;
            if (retired)
                return;
        }
        for (auto& result : results) {
            auto found = entries.find(result.path);
            if (found == entries.end())
                continue;
            auto& entry = found->second;
            entry.reading = false;
            // A file that could not be opened keeps the stamp it was asked with, and reads as
            // unreadable until it changes rather than being asked for again at every notification.
            if (result.stamp)
                entry.stamp = result.stamp;
            keptBytes -= entry.bytes;
            entry.bytes = 0;
            File file;
            file.state = result.value ? State::Read : State::Unreadable;
            if (result.value && result.value->isDictionary()) {
                file.isDictionary = true;
                auto const& title = (*result.value)["title"];
                if (!title.isNull() && !title.isArray() && !title.isDictionary())
                    file.title = title.toString();
            }
            if (result.value && entry.wantWhole) {
                file.value = std::make_shared<Foundation::Value const>(std::move(*result.value));
                entry.bytes = uint64_t(result.stamp ? result.stamp->size : 0);
                keptBytes += entry.bytes;
                entry.lastUse = ++uses;
            }
            entry.wantWhole = false;
            entry.file = std::move(file);
        }
        keepWithinBudget();
        if (settled)
            work.reset();
        if (!results.empty())
            Foundation::NotificationCenter::defaultCenter().post(HXMZArticleFilesDidReadNotification);
    }

    // The whole values used longest ago go first; what is known of their files stays.
    void keepWithinBudget()
    {
        while (keptBytes > MaxKeptBytes) {
            Entry* oldest = nullptr;
            for (auto& [path, entry] : entries) {
                if (entry.file.value && (!oldest || entry.lastUse < oldest->lastUse))
                    oldest = &entry;
            }
            if (!oldest)
                return;
            oldest->file.value.reset();
            keptBytes -= oldest->bytes;
            oldest->bytes = 0;
        }
    }
};

HXMZArticleFiles::HXMZArticleFiles()
    : m_impl(std::make_shared<Impl>())
{
}

HXMZArticleFiles& HXMZArticleFiles::shared()
{
    static auto* s_files = new HXMZArticleFiles;
    return *s_files;
}

void HXMZArticleFiles::reset()
{
    auto& files = shared();
    {
        std::lock_guard lock(files.m_impl->mutex);
        files.m_impl->retired = true;
        files.m_impl->inFlight -= files.m_impl->queue.size();
        files.m_impl->queue.clear();
        files.m_impl->changed.notify_all();
    }
    files.m_impl = std::make_shared<Impl>();
}

HXMZArticleFiles::File HXMZArticleFiles::file(std::string const& path, bool whole)
{
    auto& impl = *m_impl;
    auto stamp = regularFile(path);
    if (!stamp) {
        if (auto found = impl.entries.find(path); found != impl.entries.end() && !found->second.reading) {
            impl.keptBytes -= found->second.bytes;
            impl.entries.erase(found);
        }
        return File { State::Unreadable, false, std::nullopt, nullptr };
    }
    auto& entry = impl.entries[path];
    if (entry.reading) {
        entry.wantWhole = entry.wantWhole || whole;
        return File {};
    }
    bool known = entry.stamp && *entry.stamp == *stamp && (entry.file.state != State::Reading);
    bool hasWhole = entry.file.value || entry.file.state != State::Read;
    if (known && (!whole || hasWhole)) {
        entry.lastUse = ++impl.uses;
        return entry.file;
    }
    entry.stamp = *stamp;
    entry.reading = true;
    entry.wantWhole = whole;
    impl.enqueue(path);
    return File {};
}

bool HXMZArticleFiles::isReading() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->inFlight > 0 || !m_impl->done.empty();
}

void HXMZArticleFiles::waitUntilRead()
{
    {
        std::unique_lock lock(m_impl->mutex);
        m_impl->changed.wait(lock, [this] { return m_impl->inFlight == 0; });
    }
    m_impl->deliver();
}
