// The corpus replay. In the test build (g++, with or without the sanitizers, where libFuzzer is not
// available) every fuzz target is linked with this main instead of libFuzzer's: it hands each file
// of the folders and files it is given to the target once, so every seed and every finding runs on
// every build, and a reader that crashes, traps or trips a sanitizer on one of them fails the test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size);
// Defined by the targets that set something up once (libFuzzer calls it the same way).
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        fs::path given(argv[i]);
        std::error_code error;
        if (fs::is_directory(given, error)) {
            for (auto const& entry : fs::directory_iterator(given, error)) {
                // Hidden files are not inputs (an editor's or a file manager's leftovers).
                if (entry.is_regular_file(error) && !entry.path().filename().string().starts_with("."))
                    inputs.push_back(entry.path());
            }
        } else if (fs::is_regular_file(given, error)) {
            inputs.push_back(given);
        } else {
            std::fprintf(stderr, "%s: not a corpus folder or file\n", argv[i]);
            return 2;
        }
    }
    // A replay that finds nothing has not shown anything.
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER_OR_FILE...: no input found\n", argv[0]);
        return 2;
    }
    std::sort(inputs.begin(), inputs.end());

    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    for (auto const& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 2;
        }
        // A buffer of exactly the input's size, as libFuzzer hands it over, so that a read past its
        // end is one the address sanitizer sees.
        std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
        std::memcpy(data.get(), bytes.data(), bytes.size());
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
    }
    std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
    return 0;
}
