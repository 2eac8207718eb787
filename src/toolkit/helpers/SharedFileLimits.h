#pragma once

#include <cstdint>

// The largest shared program or asana file: what a share may write, what the application takes over
// when such a file is opened with it, and what an import reads. One limit for all three, so a file
// one copy writes is a file another copy receives and imports.
inline constexpr uint64_t SharedFileMaximumBytes = 256ull << 20;
