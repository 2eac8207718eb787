// Any text as a URL the browser hands back or the command line names: its parameters, its scheme,
// the file it names and the invitation recipients read from it. Recipients must come out as digits
// only, each once.
#include <net/URL.h>
#include <social/HXFacebook.h>
#include <social/SocialSupport.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string url(reinterpret_cast<char const*>(data), size);
    auto parameters = Social::urlParameters(url);
    (void)Social::parameter(parameters, "state");
    (void)Net::URL::schemeOf(url);
    (void)Net::URL::scheme(url);
    (void)Net::URL::filePath(url);
    (void)Social::withoutQuery(url);
    std::set<std::string> seen;
    for (auto const& id : HXFacebook::recipientsInDialogURL(url)) {
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos || !seen.insert(id).second)
            std::abort();
    }
    return 0;
}
