#pragma once

#include <net/Response.h>

#include <optional>

class ItemLoader;

// Receiver of an item loader's reports (a task, for the loaders it makes). Every method has an empty
// default, which is what a delegate that does not answer it gets.
class ItemLoaderDelegate {
public:
    virtual ~ItemLoaderDelegate() = default;

    // The item is done: its file lies at the local path.
    virtual void loaderDidFinishLoading(ItemLoader*) { }
    // Every byte is held and the file is being checked off the window's thread, which needs the
    // network no more: another item may be fetched meanwhile. The item is done, or fails, later.
    virtual void loaderIsChecking(ItemLoader*) { }
    // didRecieveDataWithProgress: the share of the file held, from 0 to 1.
    virtual void loader(ItemLoader*, float /*progress*/) { }
    // didFailWithError: the item failed; no error when the last attempt came up short.
    virtual void loader(ItemLoader*, std::optional<Net::Error> const& /*error*/) { }
    // didReceiveResponse: an attempt was answered, before its body.
    virtual void loader(ItemLoader*, Net::Response const& /*response*/) { }
    // Whether the loader fetches ahead of any view (the whole content, a program's content for later):
    // a picture no view waits for then keeps no decode for views.
    virtual bool fetchesAheadOfViews() const { return false; }
};
