#pragma once

inline constexpr char const* HXSponsormobIsReportedKey = "HXSponsormobIsReportedKey";

// A once-only affiliate report whose report step sends nothing.
class HXSponsormob {
public:
    // Runs the report unless it was marked done; true when it ran.
    static bool reportIfNeeded();
    static void report() { }
};
