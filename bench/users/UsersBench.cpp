// One password check (an Argon2id hash at 19 MiB and 2 passes, and an older PBKDF2 one), and the
// user list of a device with 20 profiles: reading the users from their stores and showing the list.
#include <BenchMode.h>

#include <OptionsManager.h>
#include <foundation/Digest.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <render/Renderer.h>
#include <screens/HXNavigationController.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <users/UserListController_iPad.h>

#include <support/FreshHome.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// A temporary home with 20 users, every fourth one protected.
struct Setup {
    Setup()
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        home = TestSupport::makeFreshHome("zelvo-users-bench", ZELVO_BENCH_BUNDLE);
        for (int i = 0; i < 20; ++i) {
            auto uuid = Foundation::Digest::uuidString();
            OptionsManager::manager().createProfileWithUserUUID(uuid, "User " + std::to_string(i), "u@example.org",
                i % 4 == 0 ? "secret " + std::to_string(i) : std::string(), 1, "30", 70, 170, 1);
            if (i == 0)
                protectedUser = uuid;
        }
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
    }
    ~Setup()
    {
        UI::Application::reset();
        OptionsManager::update();
        std::filesystem::remove_all(home);
    }
    std::string home;
    std::string protectedUser;
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

void BM_PasswordCheckArgon2id(benchmark::State& state)
{
    auto stored = OptionsManager::passwordHash("correct horse battery");
    for (auto _ : state)
        benchmark::DoNotOptimize(OptionsManager::verifyPassword(stored, "correct horse battery"));
}
BENCHMARK(BM_PasswordCheckArgon2id)->Unit(benchmark::kMillisecond);

void BM_PasswordCheckOlderPbkdf2(benchmark::State& state)
{
    auto stored = OptionsManager::legacyPasswordHash("correct horse battery", BenchMode::size(100000, 1000));
    for (auto _ : state)
        benchmark::DoNotOptimize(OptionsManager::verifyPassword(stored, "correct horse battery"));
}
BENCHMARK(BM_PasswordCheckOlderPbkdf2)->Unit(benchmark::kMillisecond);

// A whole login check as the prompt runs it: the stored hash read from the user's store, then verified.
void BM_PasswordCheckOfAUser(benchmark::State& state)
{
    auto& s = setup();
    for (auto _ : state) {
        auto stored = OptionsManager::manager().storedPasswordForUserUUID(s.protectedUser);
        benchmark::DoNotOptimize(OptionsManager::checkStoredPassword(stored, "secret 0").accepted);
    }
}
BENCHMARK(BM_PasswordCheckOfAUser)->Unit(benchmark::kMillisecond);

void BM_UsersOf20Profiles(benchmark::State& state)
{
    setup();
    for (auto _ : state) {
        OptionsManager::manager().reloadUsers();
        benchmark::DoNotOptimize(OptionsManager::manager().users().size());
    }
}
BENCHMARK(BM_UsersOf20Profiles)->Unit(benchmark::kMillisecond);

// The list screen made, laid out and drawn, as at start.
void BM_UserListScreenOf20Profiles(benchmark::State& state)
{
    setup();
    for (auto _ : state) {
        OptionsManager::manager().reloadUsers();
        auto list = std::make_shared<UserListController_iPad>();
        list->setUserList(OptionsManager::manager().users());
        auto navigation = std::make_shared<HXNavigationController>(list);
        UI::Application::shared().setRootViewController(navigation);
        Foundation::RunLoop::main().advance(0.5);
        auto image = Render::renderView(UI::Application::shared().window());
        benchmark::DoNotOptimize(image.get());
        UI::Application::shared().setRootViewController(nullptr);
    }
}
BENCHMARK(BM_UserListScreenOf20Profiles)->Unit(benchmark::kMillisecond);

}
