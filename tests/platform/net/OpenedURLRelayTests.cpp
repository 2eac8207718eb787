// Opened URLs passed to the running copy over its local socket: one listener per socket, lines as
// URLs, refused URLs, and a socket an ended copy left behind.
#include <net/OpenedURLRelay.h>

#include <foundation/RunLoop.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class OpenedURLRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-relay-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = folder + "/opened-urls.socket";
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    }
    void TearDown() override
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    std::string path;
};

TEST_F(OpenedURLRelayTest, TheRunningCopyReceivesTheURLsOfASecondStart)
{
    std::vector<std::string> received;
    {
        Net::OpenedURLRelay relay(path);
        ASSERT_TRUE(relay.listen([&](std::string const& url) { received.push_back(url); }));
        struct stat info { };
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        Net::OpenedURLRelay second(path);
        EXPECT_FALSE(second.listen([](std::string const&) { }));

        EXPECT_TRUE(Net::OpenedURLRelay::send(path, "fb4711://authorize#access_token=t&state=s"));
        EXPECT_TRUE(Net::OpenedURLRelay::send(path, "/home/anna/Program.qjw"));
        EXPECT_FALSE(Net::OpenedURLRelay::send(path, "fb4711://x\nfb4711://y"));
        EXPECT_FALSE(Net::OpenedURLRelay::send(path, std::string(5000, 'a')));
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return received.size() >= 2; }, 5));
        EXPECT_EQ(received, (std::vector<std::string> { "fb4711://authorize#access_token=t&state=s", "/home/anna/Program.qjw" }));
    }
    // Gone with its copy: nobody listens.
    EXPECT_FALSE(Net::OpenedURLRelay::send(path, "fb4711://authorize"));
}

TEST_F(OpenedURLRelayTest, ASocketLeftByAnEndedCopyIsReplacedAndOtherFilesAreNot)
{
    // A socket bound and closed without removing its file, as a crashed copy leaves it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    Net::OpenedURLRelay relay(path);
    EXPECT_TRUE(relay.listen([](std::string const&) { }));

    auto plain = folder + "/plain";
    { std::FILE* file = std::fopen(plain.c_str(), "w"); ASSERT_TRUE(file); std::fclose(file); }
    Net::OpenedURLRelay other(plain);
    EXPECT_FALSE(other.listen([](std::string const&) { }));
    EXPECT_TRUE(std::filesystem::is_regular_file(plain));
}

}
