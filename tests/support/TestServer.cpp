/*
 * Runs an HTTP server on a free local port, records the requests it handles and answers them from
 * a table of routes keyed by path. The test's thread fills the table and reads the record while
 * the library's threads answer, so one mutex guards both. A request is recorded before its route
 * is looked up, so one that ends in 404 or 401 shows up as well. The route then gives a fixed
 * answer, a handler's answer or file content with planned delays and breaks; handlers and delays
 * run without the lock.
 */
#include "TestServer.h"

#include <foundation/Digest.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace TestSupport {

namespace {

// The first match counts when a name occurs more than once.
std::optional<std::string> findIgnoringCase(std::vector<std::pair<std::string, std::string>> const& list, std::string const& name)
{
    for (auto const& [key, value] : list) {
        // The sizes are compared first because std::equal reads as many characters from `name` as
        // `key` has. The casts are needed since tolower() is undefined for negative values.
        if (key.size() == name.size()
            && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); }))
            return value;
    }
    return std::nullopt;
}

}

std::optional<std::string> RecordedRequest::header(std::string const& name) const { return findIgnoringCase(headers, name); }

// Names must match exactly here, unlike those of headers. A field present with no value gives an
// empty string, an absent one nullopt.
std::optional<std::string> RecordedRequest::param(std::string const& name) const
{
    for (auto const& [key, value] : params) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// The pointer leads into this request's own list. requests() hands out copies, so keep the copy in
// a variable for as long as the part is used.
RecordedPart const* RecordedRequest::part(std::string const& name) const
{
    for (auto const& candidate : parts) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

// Computes a byte from its offset alone, so any range can be made without the content before it.
// Offset 0 gives 0x5a, 1 gives 0x5b and 257 gives 0x5a again. Only the low 24 bits count, so the
// pattern repeats after 16 MiB.
char TestServer::generatedByte(uint64_t offset)
{
    return char(uint8_t(offset ^ (offset >> 8) ^ (offset >> 16) ^ 0x5a));
}

// Builds the same bytes a generated route sends, for comparing with a download; the whole size is
// held in memory.
std::string TestServer::generatedContent(uint64_t size)
{
    std::string content(size, '\0');
    for (uint64_t i = 0; i < size; ++i)
        content[i] = generatedByte(i);
    return content;
}

// One entry of the table. `kind` decides which fields count: replies and size for File and
// Generated, content for File, status, body and contentType for Fixed, one of the two handlers for
// Custom. A credential works with each kind.
struct Route {
    enum Kind { File, Generated, Fixed, Custom } kind { Fixed };
    // Shared, so an answer still being sent keeps its content when the path gets a new route.
    std::shared_ptr<std::string const> content;
    uint64_t size { 0 };
    std::vector<Reply> replies;
    // Requests that got as far as the planned replies; one refused for its credential does not use
    // up a reply.
    size_t served { 0 };
    int status { 200 };
    std::string body;
    std::string contentType;
    TestServer::Handler handler;
    TestServer::RawHandler rawHandler;
    std::optional<std::pair<std::string, std::string>> credential;
};

struct TestServer::Impl {
    httplib::Server server;
    std::thread thread;
    // Guards stopping, routes and recorded. listenEnded is atomic instead, since the constructor
    // polls it without the lock.
    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping { false };
    std::atomic<bool> listenEnded { false };
    std::map<std::string, Route> routes;
    std::vector<RecordedRequest> recorded;

    void handle(httplib::Request const& request, httplib::Response& response);
    // Answers whether the server is still running afterwards.
    bool waitFor(double seconds)
    {
        std::unique_lock lock(mutex);
        // A wait lasts at most 5 seconds, so a delay of 10 ends after 5. The predicate also
        // catches a stop that came before the wait. This takes the mutex itself, so it must not be
        // called with the lock held.
        stopped.wait_for(lock, std::chrono::duration<double>(std::min(seconds, 5.0)), [this] { return stopping; });
        return !stopping;
    }
};

TestServer::TestServer()
    : m_impl(std::make_unique<Impl>())
{
    auto& server = m_impl->server;
    // Idle keep-alive connections would hold the pool's threads for seconds.
    server.set_keep_alive_max_count(1);
    auto handler = [impl = m_impl.get()](httplib::Request const& request, httplib::Response& response) { impl->handle(request, response); };
    server.Get(".*", handler);
    // Bodies are read here whole: the library's own reading refuses form bodies above 8 KB (413),
    // and a relay mail with pictures is larger than that.
    server.Post(".*", [impl = m_impl.get()](httplib::Request const& request, httplib::Response& response, httplib::ContentReader const& reader) {
        // The request is const and its body arrives through the reader, so a copy is filled and
        // sent down the same path as the other methods.
        httplib::Request whole = request;
        if (request.is_multipart_form_data()) {
            httplib::MultipartFormDataItems files;
            // The first callback opens a part and the second adds bytes to the newest one, which
            // works because the parts arrive one after another.
            reader([&](httplib::MultipartFormData const& file) { files.push_back(file); return true; },
                [&](char const* data, size_t length) { files.back().content.append(data, length); return true; });
            for (auto const& file : files)
                whole.files.emplace(file.name, file);
        } else {
            // A form body stays raw text here; Impl::handle() splits it into fields.
            reader([&](char const* data, size_t length) { whole.body.append(data, length); return true; });
        }
        impl->handle(whole, response);
    });
    server.Put(".*", handler);
    server.Delete(".*", handler);
    server.Patch(".*", handler);
    server.Options(".*", handler);
    // Binding before the thread starts makes the port known when the constructor returns. If it
    // fails there is no thread, and isRunning() answers false.
    m_port = server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return;
    m_impl->thread = std::thread([impl = m_impl.get()] {
        impl->server.listen_after_bind();
        // Lets the constructor's loop end if listening stops before is_running() was ever seen
        // true.
        impl->listenEnded = true;
    });
    // The socket already listens, so connections wait in its backlog until the loop is up.
    while (!server.is_running() && !m_impl->listenEnded)
        std::this_thread::yield();
}

TestServer::~TestServer()
{
    {
        // Set under the mutex, so an answer about to wait cannot miss it between its check and its
        // sleep. Waiting answers are woken before the join, which would otherwise last until their
        // delays ran out.
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->stopped.notify_all();
    m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

bool TestServer::isRunning() const { return m_port > 0 && m_impl->server.is_running(); }

std::string TestServer::url(std::string const& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

// Replaces the path's whole entry: the count of served requests starts again, and a credential set
// earlier is gone.
void TestServer::serveFile(std::string const& path, std::string content, std::vector<Reply> replies)
{
    Route route;
    route.kind = Route::File;
    route.content = std::make_shared<std::string const>(std::move(content));
    route.size = route.content->size();
    route.replies = std::move(replies);
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = std::move(route);
}

// Leaves the content pointer null, which makes the sender compute the bytes, so even a file of
// gigabytes needs no memory of that size.
void TestServer::serveGeneratedFile(std::string const& path, uint64_t size, std::vector<Reply> replies)
{
    Route route;
    route.kind = Route::Generated;
    route.size = size;
    route.replies = std::move(replies);
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = std::move(route);
}

void TestServer::respond(std::string const& path, int status, std::string body, std::string contentType)
{
    Route route;
    route.kind = Route::Fixed;
    route.status = status;
    route.body = std::move(body);
    route.contentType = std::move(contentType);
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = std::move(route);
}

// Changes the entry already there, so it must come after the call that sets the route. On a path
// without one it creates a fixed route, which answers the right credential with 200 and an empty
// body.
void TestServer::requireAuthentication(std::string const& path, std::string user, std::string password)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path].credential = std::make_pair(std::move(user), std::move(password));
}

void TestServer::handle(std::string const& path, Handler handler)
{
    Route route;
    route.kind = Route::Custom;
    route.handler = std::move(handler);
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = std::move(route);
}

void TestServer::handleRaw(std::string const& path, RawHandler handler)
{
    Route route;
    route.kind = Route::Custom;
    route.rawHandler = std::move(handler);
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = std::move(route);
}

// Returns a copy, so the test can walk through it while further requests arrive.
std::vector<RecordedRequest> TestServer::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->recorded;
}

std::vector<RecordedRequest> TestServer::requests(std::string const& path) const
{
    std::vector<RecordedRequest> found;
    std::lock_guard lock(m_impl->mutex);
    for (auto const& request : m_impl->recorded) {
        if (request.path == path)
            found.push_back(request);
    }
    return found;
}

void TestServer::clearRequests()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->recorded.clear();
}

void TestServer::Impl::handle(httplib::Request const& request, httplib::Response& response)
{
    RecordedRequest record;
    record.method = request.method;
    record.path = request.path;
    record.target = request.target;
    for (auto const& [name, value] : request.headers)
        record.headers.emplace_back(name, value);
    record.body = request.body;
    // Only the start is compared, as a charset may follow. For such a request params holds the
    // body's fields alone; a query string is still found in target.
    if (request.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded")) {
        // The library's own decoder, one field at a time, so the fields keep the body's order.
        size_t start = 0;
        // For "a=1&b=2" the first turn takes 0 to 3 and the second 4 to 7, where no further '&' is
        // found and the size stands in; start becomes 8 and the loop ends. An empty body needs its
        // own check, since 0 <= 0 would let it in.
        while (start <= request.body.size() && !request.body.empty()) {
            size_t end = std::min(request.body.find('&', start), request.body.size());
            httplib::Params field;
            httplib::detail::parse_query_text(request.body.substr(start, end - start), field);
            for (auto const& [name, value] : field)
                record.params.emplace_back(name, value);
            start = end + 1;
        }
    } else {
        for (auto const& [name, value] : request.params)
            record.params.emplace_back(name, value);
    }

    // The library keeps parts sorted by name, so their order here need not be that of the body.
    for (auto const& [name, file] : request.files)
        record.parts.push_back({ name, file.filename, file.content_type, file.content });

    std::unique_lock lock(mutex);
    recorded.push_back(record);
    auto it = routes.find(request.path);
    if (it == routes.end()) {
        lock.unlock();
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    }
    // Valid only under the lock, as the test may replace the entry at any time; whatever is needed
    // later is copied out before unlocking.
    Route& route = it->second;
    if (route.credential) {
        // User "u" with password "p" gives "Basic dTpw". A request without the header yields
        // nullopt, which never equals the expected text.
        std::string expected = "Basic " + Foundation::Digest::base64Encode(route.credential->first + ":" + route.credential->second);
        if (record.header("Authorization") != expected) {
            lock.unlock();
            response.status = 401;
            response.set_header("WWW-Authenticate", "Basic realm=\"test\"");
            response.set_content("authentication needed", "text/plain");
            return;
        }
    }
    if (route.kind == Route::Fixed) {
        response.status = route.status;
        response.set_content(route.body, route.contentType);
        return;
    }
    if (route.kind == Route::Custom && route.rawHandler) {
        // Copied and called after unlocking, so a handler may itself call requests() or set a
        // route without a deadlock.
        auto handler = route.rawHandler;
        lock.unlock();
        auto reply = handler(record);
        if (reply.delay > 0)
            waitFor(reply.delay);
        response.status = reply.status;
        for (auto const& [name, value] : reply.headers)
            response.set_header(name.c_str(), value);
        // Set directly and not through set_content(), so a content type has to come from the
        // reply's own headers.
        response.body = reply.body;
        return;
    }
    if (route.kind == Route::Custom) {
        auto handler = route.handler;
        lock.unlock();
        std::string body;
        std::string contentType = "text/plain";
        response.status = handler(record, body, contentType);
        response.set_content(body, contentType);
        return;
    }

    Reply reply;
    // Each request takes the next reply and the last one repeats: with two replies, three requests
    // get the first, the second and the second. Without replies the default one applies.
    if (!route.replies.empty())
        reply = route.replies[std::min(route.served, route.replies.size() - 1)];
    ++route.served;
    auto content = route.content;
    uint64_t size = route.size;
    lock.unlock();

    if (reply.delay > 0)
        waitFor(reply.delay);
    // A status of 0 means the content itself is sent; the library then picks 200 or 206 by the
    // request's ranges.
    if (reply.status != 0) {
        response.status = reply.status;
        response.set_content(reply.body, "text/plain");
        return;
    }
    // For a GET this is the library's own request object, whose ranges it applies after this
    // method returns. Without them the whole content goes out; the recorded Range header is not
    // touched.
    if (reply.ignoreRange)
        const_cast<httplib::Request&>(request).ranges.clear();

    // The providers below run after this method has returned, so the content pointer is captured
    // by value and keeps the bytes alive.
    auto fill = [content](uint64_t offset, size_t length, std::string& buffer) {
        if (content) {
            buffer.assign(*content, offset, length);
            return;
        }
        buffer.resize(length);
        for (size_t i = 0; i < length; ++i)
            buffer[i] = generatedByte(offset + i);
    };
    std::optional<uint64_t> dropAfter = reply.dropAfter;
    // Sends one byte and then pauses, so 10 bytes with a pause of 0.2 take about 2 seconds. A
    // stopping server makes waitFor() answer false, which ends the transfer. This comes first, so
    // chunked and dropAfter have no effect here.
    if (reply.trickle > 0) {
        double pause = reply.trickle;
        response.set_content_provider(size_t(size), reply.contentType, [this, fill, pause](size_t offset, size_t, httplib::DataSink& sink) {
            std::string buffer;
            fill(offset, 1, buffer);
            return sink.write(buffer.data(), buffer.size()) && waitFor(pause);
        });
        return;
    }
    if (reply.chunked) {
        response.set_chunked_content_provider(reply.contentType, [fill, size, dropAfter](size_t offset, httplib::DataSink& sink) {
            // With a size of 100 and a drop at 40, the first call sends bytes 0 to 39 and the
            // second returns false, which breaks off without the closing chunk. A drop point at or
            // beyond the size ends normally.
            uint64_t end = dropAfter ? std::min<uint64_t>(size, *dropAfter) : size;
            if (offset >= end) {
                if (dropAfter && *dropAfter < size)
                    return false;
                sink.done();
                return true;
            }
            std::string buffer;
            fill(offset, size_t(std::min<uint64_t>(end - offset, 64 * 1024)), buffer);
            return sink.write(buffer.data(), buffer.size());
        });
        return;
    }
    response.set_content_provider(size_t(size), reply.contentType, [fill, dropAfter](size_t offset, size_t length, httplib::DataSink& sink) {
        // Offsets are in the file, so a drop point counts from the file's start.
        size_t chunk = std::min<size_t>(length, 256 * 1024);
        if (dropAfter) {
            // The full length has been announced by now, so the client sees the body break off.
            // With a drop at 1000, a range from 600 gets at most 400 bytes and one from 1000 gets
            // none.
            if (offset >= *dropAfter)
                return false;
            chunk = size_t(std::min<uint64_t>(chunk, *dropAfter - offset));
        }
        std::string buffer;
        fill(offset, chunk, buffer);
        return sink.write(buffer.data(), buffer.size());
    });
}

}
