// The other-apps screen reads the advert cache on the main thread, so reading the index must stay
// cheap; the advert block and the banner answer are read once per check.
#include <HXAdsNetworkView.h>
#include <HXAdvertService.h>

#include <foundation/FileSystem.h>
#include <foundation/Json.h>
#include <foundation/Paths.h>
#include <foundation/Plist.h>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// The number serves as id, in the title and in the link, so advert(3) has the id "3" and the link
// "apps/3".
Foundation::Dictionary advert(int i)
{
    auto id = std::to_string(i);
    return Foundation::Dictionary { { "id_ad", id }, { "title", "Application " + id },
        { "text", "A longer description of application " + id + " with a few sentences of text about it." },
        { "yesbuttonlink", "apps/" + id } };
}

// A cache of `count` adverts with their picture files (a few bytes each).
struct Cache {
    // Points the process-wide home and bundle at a new folder before asking HXAdvertService for
    // its paths. As those settings are shared, only one Cache should live at a time.
    explicit Cache(int count)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-promo-bench-XXXXXX").string();
        // mkdtemp fills in the name inside pattern and returns a pointer to that same buffer; path
        // keeps its own copy, which outlives the constructor.
        path = mkdtemp(pattern.data());
        Foundation::Paths::setHome(path);
        Foundation::Paths::setBundle(path);
        Foundation::Array adverts;
        for (int i = 0; i < count; ++i) {
            adverts.push_back(advert(i));
            // The last part equals the advert's id_ad, and the middle part is the same device
            // value that the index records below.
            auto folder = HXAdvertService::getAdvertPath() + "/" + HXAdvertService::getDeviceIdenty() + "/" + std::to_string(i);
            Foundation::FileSystem::createDirectories(folder);
            for (auto const* name : { "icon.png", "portrait.png", "landscape.png" })
                Foundation::FileSystem::writeFileAtomically(folder + "/" + name, std::string_view("png"));
        }
        Foundation::Plist::writeFile(HXAdvertService::getLastAdvertPath(),
            Foundation::Dictionary { { "id_adblock", "1" }, { "device", HXAdvertService::getDeviceIdenty() }, { "adverts", adverts } });
    }
    // Removes the folder while path still names it, then clears both settings so that they don't
    // point at a deleted folder.
    ~Cache()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        Foundation::Paths::setHome({});
        Foundation::Paths::setBundle({});
    }
    std::string path;
};

void BM_GetAdverts(benchmark::State& state)
{
    // Made before the timed loop, so writing 3 or 50 adverts with three pictures each is not
    // counted. The library may call this function several times while it settles the number of
    // iterations, and each call builds and removes its own cache.
    Cache cache(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(HXAdvertService::getAdverts());
}
BENCHMARK(BM_GetAdverts)->Arg(3)->Arg(50);

void BM_ParseAdvertBlock(benchmark::State& state)
{
    Foundation::Array adverts;
    for (int i = 0; i < 50; ++i)
        adverts.push_back(advert(i));
    auto body = Foundation::Json::write(Foundation::Dictionary { { "id_adblock", "7" }, { "adverts", adverts } });
    for (auto _ : state)
        benchmark::DoNotOptimize(HXAdvertService::parseAdvertBlock(body));
    // Total bytes parsed, from which the library reports throughput. Both factors are widened
    // first, so the product is computed in 64 bits.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
BENCHMARK(BM_ParseAdvertBlock);

void BM_ParseBannerAnswer(benchmark::State& state)
{
    // The two literals join into one JSON text; the comma ending the first separates duration from
    // the picture addresses.
    std::string body = R"({"status":200,"enabled":true,"service":{"name":"custom","duration":12,)"
                       R"("banner-portrait-url":"/b/p.png","banner-landscape-url":"/b/l.png","link":"https://apps.example.com/x"}})";
    for (auto _ : state)
        benchmark::DoNotOptimize(HXAdsNetworkView::parseAnswer(body));
}
BENCHMARK(BM_ParseBannerAnswer);

}
