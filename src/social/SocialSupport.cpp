/*
 * Runs one HTTP exchange from request to a single completion call, and offers helpers for
 * addresses, private property lists, alerts and form bodies. send() starts an Exchange that owns
 * itself while its connection works; the connection's callbacks gather one Answer, and the first
 * ending, be it normal, failed or too big, delivers it. The plist writer replaces a file by
 * renaming a finished copy over it, and the reader takes back only dictionaries.
 */
#include "SocialSupport.h"

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/Plist.h>
#include <net/URL.h>
#include <ui/AlertView.h>

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Social {

namespace {

// m_self is both the owner and the sign that the exchange is running: start() sets it and the
// first finish() empties it. The callbacks can capture a plain `this` because m_self outlasts
// them.
class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    Exchange(Net::Request request, std::function<void(Answer const&)> completion)
        : m_connection(std::make_unique<Net::Connection>(std::move(request)))
        , m_completion(std::move(completion))
    {
    }

    void start()
    {
        m_self = shared_from_this();
        m_connection->onResponse = [this](Net::Response const& response) { m_answer.response = response; };
        m_connection->onData = [this](char const* bytes, size_t length) {
            // Checked before appending, so the body never passes the limit. With 1,048,000 bytes
            // held, 576 more are accepted and 577 end the exchange with an error.
            if (m_answer.body.size() + length > MaximumAnswerBytes) {
                finish(Net::Error { Net::Error::BadServerResponse, 0, "the answer is too big" });
                return;
            }
            m_answer.body.append(bytes, length);
        };
        m_connection->onFinish = [this](std::optional<Net::Error> const& error) { finish(error); };
        m_connection->start();
    }

private:
    void finish(std::optional<Net::Error> const& error)
    {
        // The local pointer keeps this object alive to the end of the function, and the emptied
        // member makes a second call return at once.
        auto self = std::move(m_self);
        if (!self)
            return;
        if (error)
            m_answer.error = error;
        // An answer that grew too big ends here while its connection is still running, so it has
        // to be stopped.
        m_connection->cancel();
        auto completion = std::move(m_completion);
        if (completion)
            completion(m_answer);
    }

    std::unique_ptr<Net::Connection> m_connection;
    std::function<void(Answer const&)> m_completion;
    Answer m_answer;
    std::shared_ptr<Exchange> m_self;
};

}

void send(Net::Request request, std::function<void(Answer const&)> completion)
{
    request.setAnswerDeadline(AnswerDeadline);
    std::make_shared<Exchange>(std::move(request), std::move(completion))->start();
}

std::string joinURL(std::string_view base, std::string_view path)
{
    if (base.empty())
        return {};
    std::string url(base);
    // Joining "base//" and "/path" gives "base/path"; an empty path gives "base/".
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    url += '/';
    url += path;
    return url;
}

std::string withoutQuery(std::string_view url)
{
    auto end = url.find_first_of("?#");
    return std::string(url.substr(0, end));
}

std::vector<std::pair<std::string, std::string>> urlParameters(std::string_view url)
{
    return Net::URL::parameters(url);
}

std::optional<std::string> parameter(std::vector<std::pair<std::string, std::string>> const& parameters, std::string_view name)
{
    // The first match wins when a name is repeated. A parameter present with an empty value
    // returns an empty string, not nullopt.
    for (auto const& [key, value] : parameters) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

bool writePrivatePlist(std::string const& path, Foundation::Value const& value)
{
    auto folder = Foundation::Paths::deletingLastComponent(path);
    if (folder.empty() || !Foundation::FileSystem::isDirectory(folder) || Foundation::FileSystem::isSymlink(path))
        return false;
    auto bytes = Foundation::Plist::toXML(value);
    // The same folder keeps the rename within one file system, where it replaces the old file in
    // one step. Six random bytes give twelve hex digits, and O_EXCL below makes a name already
    // taken fail.
    auto temporary = Foundation::Paths::join(folder, "." + Foundation::Paths::lastComponent(path) + "." + Foundation::Digest::hex(Foundation::Digest::randomBytes(6)));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The mode given to open() is reduced by the process's umask, so the exact mode is set again
    // here.
    bool written = ::fchmod(fd, 0600) == 0;
    size_t offset = 0;
    // write() may take fewer bytes than offered, hence the offset. A count of zero is treated as
    // failure, which keeps the loop from running forever.
    while (written && offset < bytes.size()) {
        auto count = ::write(fd, bytes.data() + offset, bytes.size() - offset);
        if (count <= 0)
            written = false;
        else
            offset += size_t(count);
    }
    // The data is flushed before the rename, so that a crash does not leave the final name on a
    // half-written file.
    written = written && ::fsync(fd) == 0;
    // close() stands first so that it runs even when an earlier step has failed.
    written = ::close(fd) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<Foundation::Dictionary> readPrivatePlist(std::string const& path)
{
    if (!Foundation::FileSystem::isFile(path) || Foundation::FileSystem::isSymlink(path))
        return std::nullopt;
    auto value = Foundation::Plist::readFile(path);
    if (!value || !value->isDictionary())
        return std::nullopt;
    return value->asDictionary();
}

std::shared_ptr<UI::AlertView> showAlert(std::string const& title, std::string const& message, std::string const& button)
{
    auto alert = std::make_shared<UI::AlertView>(title, message, nullptr, button);
    alert->show();
    return alert;
}

// Values go in unescaped, so the boundary must not occur in any of them. An empty file name or
// content type leaves its header piece out.
std::string multipartBody(std::vector<MultipartPart> const& parts, std::string const& boundary)
{
    std::string body;
    for (auto const& part : parts) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + part.name + "\"";
        if (!part.fileName.empty())
            body += "; filename=\"" + part.fileName + "\"";
        body += "\r\n";
        if (!part.contentType.empty())
            body += "Content-Type: " + part.contentType + "\r\n";
        body += "\r\n" + part.value + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

}
