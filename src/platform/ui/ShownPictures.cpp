#include "ShownPictures.h"

#include "Image.h"
#include "ImageView.h"

#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>
#include <pictures/DecodeQueue.h>

#include <algorithm>
#include <list>
#include <map>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace UI {

namespace {

using Pictures::DecodeQueue;

// The pictures kept: the last ones shown or made ahead, up to this many bytes of bitmap (a pose
// photo at two pixels a point is about 6 MB, a magazine thumbnail half a megabyte).
constexpr size_t KeptBytes = 32 * 1024 * 1024;

size_t bytesOf(Image const& image)
{
    return size_t(image.pixelWidth()) * size_t(image.pixelHeight()) * 4;
}

struct Request {
    uint64_t id { 0 };
    DecodeQueue::JobRef job;
    // The views that wait for the picture (each also holds the key).
    std::vector<std::pair<ImageView const*, std::weak_ptr<View>>> views;
    // How many tokens of prepare() are held.
    int ahead { 0 };
    // While a view waits: a headless run on a virtual clock gives the decode real time.
    Foundation::RealWork::Token work;
};

struct Registry {
    std::map<std::string, Request> requests;
    // The most recent first.
    std::list<std::pair<std::string, ImageRef>> kept;
    size_t keptBytes { 0 };
    // Numbers the requests, so that a token of prepare() lets go of its own request only, not a
    // later one of the same key.
    uint64_t made { 0 };
};

Registry& registry()
{
    static auto* shared = new Registry;
    return *shared;
}

void keep(std::string const& key, ImageRef const& image)
{
    auto& r = registry();
    auto found = std::find_if(r.kept.begin(), r.kept.end(), [&](auto const& entry) { return entry.first == key; });
    if (found != r.kept.end()) {
        r.keptBytes -= bytesOf(*found->second);
        r.kept.erase(found);
    }
    if (!image || bytesOf(*image) > KeptBytes)
        return;
    r.kept.emplace_front(key, image);
    r.keptBytes += bytesOf(*image);
    while (r.keptBytes > KeptBytes) {
        r.keptBytes -= bytesOf(*r.kept.back().second);
        r.kept.pop_back();
    }
}

void dropIfUnwanted(std::map<std::string, Request>::iterator found)
{
    auto& r = registry();
    auto& request = found->second;
    request.views.erase(std::remove_if(request.views.begin(), request.views.end(), [](auto const& entry) { return entry.second.expired(); }),
        request.views.end());
    if (!request.views.empty() || request.ahead > 0)
        return;
    auto job = std::move(request.job);
    r.requests.erase(found);
    DecodeQueue::cancel(job);
}

void arrived(std::string const& key, ImageRef const& image)
{
    auto& r = registry();
    auto found = r.requests.find(key);
    if (image)
        keep(key, image);
    if (found == r.requests.end())
        return;
    auto request = std::move(found->second);
    r.requests.erase(found);
    // An answer of an earlier request of the same key serves a later one as well as its own would.
    DecodeQueue::cancel(request.job);
    for (auto const& [raw, weak] : request.views) {
        if (auto view = std::static_pointer_cast<ImageView>(weak.lock()))
            view->pictureArrived(key, image);
    }
}

void start(std::string const& key, Request& request, std::string const& path, Size points, DecodeQueue::Urgency urgency)
{
    request.job = DecodeQueue::add(urgency, [key, path, points](std::atomic<bool> const& cancelled) {
        auto image = Image::imageToShowFromFile(path, points, &cancelled);
        if (cancelled)
            return;
        Foundation::RunLoop::main().performOnMain([key, image] { arrived(key, image); });
    });
}

}

std::string ShownPictures::keyFor(std::string const& path, Size points)
{
    struct stat info { };
    if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    // The inode's time of change too: a file written again in place with its time of write set back
    // is another picture.
    return path + '\n' + std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) + ':' + std::to_string(info.st_size) + ':'
        + std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec) + ':' + std::to_string(info.st_ctim.tv_sec) + '.'
        + std::to_string(info.st_ctim.tv_nsec) + '@' + std::to_string(points.width) + 'x' + std::to_string(points.height);
}

ImageRef ShownPictures::kept(std::string const& key)
{
    auto& r = registry();
    auto found = std::find_if(r.kept.begin(), r.kept.end(), [&](auto const& entry) { return entry.first == key; });
    if (found == r.kept.end())
        return nullptr;
    r.kept.splice(r.kept.begin(), r.kept, found);
    return found->second;
}

void ShownPictures::want(std::shared_ptr<ImageView> const& view, std::string const& key, std::string const& path, Size points)
{
    auto& r = registry();
    auto [found, made] = r.requests.try_emplace(key);
    auto& request = found->second;
    if (made)
        request.id = ++r.made;
    request.views.emplace_back(view.get(), view);
    if (!request.work)
        request.work = Foundation::RealWork::begin();
    if (!request.job)
        start(key, request, path, points, DecodeQueue::Urgency::Shown);
    else
        DecodeQueue::promote(request.job, DecodeQueue::Urgency::Shown);
}

void ShownPictures::unwant(ImageView const* view, std::string const& key)
{
    auto& r = registry();
    auto found = r.requests.find(key);
    if (found == r.requests.end())
        return;
    auto& views = found->second.views;
    views.erase(std::remove_if(views.begin(), views.end(), [&](auto const& entry) { return entry.first == view; }), views.end());
    dropIfUnwanted(found);
}

std::shared_ptr<void> ShownPictures::prepare(std::string const& path, Size points)
{
    auto key = keyFor(path, points);
    if (key.empty() || kept(key))
        return nullptr;
    auto& r = registry();
    auto [found, made] = r.requests.try_emplace(key);
    if (made)
        found->second.id = ++r.made;
    ++found->second.ahead;
    if (made) {
        // Begun once the window's thread is done with what asked for it, so that the decodes made
        // ahead do not share the machine with the screen that is being built.
        Foundation::RunLoop::main().performOnMain([key, id = found->second.id, path, points] {
            auto& r = registry();
            auto found = r.requests.find(key);
            if (found != r.requests.end() && found->second.id == id && !found->second.job)
                start(key, found->second, path, points, DecodeQueue::Urgency::Ahead);
        });
    }
    return std::shared_ptr<void>(nullptr, [key, id = found->second.id](void*) {
        auto& r = registry();
        auto found = r.requests.find(key);
        if (found == r.requests.end() || found->second.id != id)
            return;
        --found->second.ahead;
        dropIfUnwanted(found);
    });
}

void ShownPictures::forget()
{
    auto& r = registry();
    r.kept.clear();
    r.keptBytes = 0;
}

}
