#pragma once

#include <net/FormEncoding.h>

#include <optional>
#include <string>

// Install tracking: asks the services server whether tracking is on for this application and, when
// it is, posts the install report. Each run is a short-lived tracker on a worker thread of its own.
// The device is named by the per-install identifier; no hardware address is read or sent.
class HXAdsTrack {
public:
    static void track();

    // The worker's job: the state request and, when tracking is on, the report. Runs on the calling
    // thread; true when a report was sent.
    bool checkState();
    void trackApp();
    static std::string createQueryStringFromDict(Net::FormFields const& fields);
    static Net::FormFields genericParameters();
    static std::string getMACAddress();
    // Whether a state answer switches tracking on.
    static bool isEnabledAnswer(std::string_view body);
    // Whether a report answer is a dictionary without the status 200 (logged as a failure).
    static bool isFailedReportAnswer(std::string_view body);
    static std::string baseAddress();
};
