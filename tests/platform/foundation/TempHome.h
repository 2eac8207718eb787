#pragma once

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <cstdlib>
#include <string>

// A fresh temporary folder used as the application's home for one test; removed afterwards.
class TempHome {
public:
    TempHome()
    {
        char pattern[] = "/tmp/zelvo-foundation-XXXXXX";
        char* made = ::mkdtemp(pattern);
        path = made ? made : "";
        Foundation::Paths::setHome(path);
    }
    ~TempHome()
    {
        Foundation::Paths::setHome({});
        Foundation::FileSystem::remove(path);
    }
    TempHome(TempHome const&) = delete;
    TempHome& operator=(TempHome const&) = delete;

    std::string path;
};
