// Serves a folder of content over HTTP on 127.0.0.1, breaking off the first answer for each file
// halfway; later answers are whole and honour Range, so a client that resumes gets the file.
//
//   zelvo-faulty-content-server <folder> <request log> [answer]
//
// With an answer, every file of the folder is answered wrongly instead, the same way every time:
// "status:N" (that HTTP status), "web-page" (a captive portal's page sent with 200 as
// application/octet-stream) or "one-byte" (200 with a single byte).
//
// Prints the port on the first line of its output, serves until its input ends, then writes one line
// per file requested to the log: the number of requests, a tab, the path.
#include "support/TestServer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: zelvo-faulty-content-server <folder> <request log> [status:N|web-page|one-byte]\n";
        return 2;
    }
    std::string answer = argc == 4 ? argv[3] : "";
    int status = 0;
    if (answer.rfind("status:", 0) == 0)
        status = std::atoi(answer.c_str() + 7);
    else if (!answer.empty() && answer != "web-page" && answer != "one-byte") {
        std::cerr << "zelvo-faulty-content-server: unknown answer " << answer << "\n";
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::cerr << "zelvo-faulty-content-server: no folder " << folder.string() << "\n";
        return 2;
    }
    TestSupport::TestServer server;
    if (!server.isRunning()) {
        std::cerr << "zelvo-faulty-content-server: cannot listen\n";
        return 1;
    }
    int files = 0;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint64_t half = content.size() / 2;
        std::string path = "/" + std::filesystem::relative(entry.path(), folder).generic_string();
        if (status > 0)
            server.respond(path, status, "The server could not answer.", "text/plain");
        else if (answer == "web-page")
            server.respond(path, 200, "<!DOCTYPE html><html><body><h1>Sign in to use this network</h1></body></html>", "application/octet-stream");
        else if (answer == "one-byte")
            server.respond(path, 200, "x", "application/octet-stream");
        else
            server.serveFile(path, std::move(content), { TestSupport::Reply::droppingAt(half), TestSupport::Reply::plain() });
        ++files;
    }
    std::cout << server.port() << std::endl;
    std::cerr << "zelvo-faulty-content-server: " << files << " files on port " << server.port() << "\n";

    std::string line;
    while (std::getline(std::cin, line)) { }

    std::map<std::string, int> counts;
    for (auto const& request : server.requests())
        ++counts[request.path];
    std::ofstream log(argv[2]);
    for (auto const& [path, count] : counts)
        log << count << '\t' << path << '\n';
    return log ? 0 : 1;
}
