#pragma once

#include <net/Response.h>

#include <optional>

class HXFileLoader;

// Receiver of a loader's reports. Every method has an empty default, which is what a delegate
// that does not answer it gets.
class HXFileLoaderDelegate {
public:
    virtual ~HXFileLoaderDelegate() = default;

    // The file is in place at the loader's local path.
    virtual void loaderDidFinishLoading(HXFileLoader*) { }
    // didRecieveDataWithProgress: progress from 0 to 1.
    virtual void loader(HXFileLoader*, float /*progress*/) { }
    // didFailWithError: the transfer failed for good; no error after a short transfer.
    virtual void loader(HXFileLoader*, std::optional<Net::Error> const& /*error*/) { }
    // didReceiveResponse: a response arrived, before its data.
    virtual void loader(HXFileLoader*, Net::Response const& /*response*/) { }
};
