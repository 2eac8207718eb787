#include "LazyLibraries.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" void* zelvo_lazy_slots[];

namespace LazyLibraries {

namespace {

constexpr unsigned kMaxLibraries = 16;
std::once_flag s_opened[kMaxLibraries];
std::atomic<void*> s_handles[kMaxLibraries];

[[noreturn]] void fail(char const* what, char const* name)
{
    char const* error = dlerror();
    std::fprintf(stderr, "zelvo: %s %s: %s\n", what, name, error ? error : "not found");
    std::abort();
}

void* handle(unsigned library)
{
    if (library >= libraryCount || library >= kMaxLibraries)
        fail("no library numbered", "");
    std::call_once(s_opened[library], [library] {
        void* opened = dlopen(librarySonames[library], RTLD_LAZY | RTLD_GLOBAL);
        if (!opened)
            fail("cannot load", librarySonames[library]);
        s_handles[library].store(opened, std::memory_order_release);
    });
    return s_handles[library].load(std::memory_order_acquire);
}

}

bool isLoaded(char const* soname)
{
    for (unsigned i = 0; i < libraryCount && i < kMaxLibraries; ++i) {
        if (std::strcmp(librarySonames[i], soname) == 0)
            return s_handles[i].load(std::memory_order_acquire) != nullptr;
    }
    return false;
}

}

// Called by a stub's first call (from the generated assembly, with the argument registers saved):
// loads the stub's library if it is not yet, finds the function and keeps it in the stub's slot.
// Two threads binding the same stub at once store the same address.
extern "C" void* zelvo_lazy_bind(unsigned index)
{
    using namespace LazyLibraries;
    if (index >= symbolCount)
        fail("no function numbered", "");
    auto const& symbol = symbols[index];
    void* library = handle(symbol.library);
    void* function = dlsym(library, symbol.name);
    if (!function)
        fail("cannot find", symbol.name);
    __atomic_store_n(&zelvo_lazy_slots[index], function, __ATOMIC_RELEASE);
    return function;
}
