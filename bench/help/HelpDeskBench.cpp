// The help-desk client's ticket store: saving a ticket with its conversation, loading a user's tickets
// at the first look at the list, and marking a long conversation read.
#include <HXZendesk.h>
#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// Gives each benchmark function call its own home folder, a log that discards its lines and a main
// loop on a virtual clock.
struct Home {
    Home()
    {
        // mkdtemp creates the folder and replaces the X's in place, so it needs a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-help-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
        Foundation::Paths::setHome(path);
        Foundation::Log::setSink([](std::string_view) { });
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    }
    ~Home()
    {
        HXZendesk::update();
        // With an error code, a failed removal is ignored; a file system exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A fresh user folder for the client.
    HXZendesk& desk(std::string const& user)
    {
        // The folder depends only on the user's name, so a second call with the same name points
        // the client at the tickets already stored there.
        auto folder = Foundation::Paths::join(path, user);
        Foundation::FileSystem::createDirectories(folder);
        auto& client = HXZendesk::desk();
        client.updateWithPath(folder, {}, "anna@example.org", "Zelvo");
        return client;
    }
    std::string path;
};

// Builds a ticket in memory without saving it. The comments alternate in their third argument,
// starting with true: of 5 comments, the first, third and fifth get it.
std::shared_ptr<HXZendeskTicket> ticket(int identifier, int comments)
{
    auto result = std::make_shared<HXZendeskTicket>();
    result->setIdentifier(std::to_string(identifier));
    result->setSubject("Question " + std::to_string(identifier));
    for (int i = 0; i < comments; ++i)
        result->comments().push_back(std::make_shared<HXZendeskComment>("A comment of some ordinary length, as people write them.", result, i % 2 == 0, true));
    return result;
}

// Every iteration saves under a new identifier, so the store grows during the run. Building the
// ticket is part of the measured time.
void BM_SaveNewTicket(benchmark::State& state)
{
    Home home;
    auto& client = home.desk("save");
    int next = 0;
    for (auto _ : state)
        client.saveTicket(ticket(++next, int(state.range(0))));
    state.SetLabel(std::to_string(state.range(0)) + " comments");
}
BENCHMARK(BM_SaveNewTicket)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_MarkConversationRead(benchmark::State& state)
{
    Home home;
    auto& client = home.desk("read");
    auto conversation = ticket(1, 50);
    client.saveTicket(conversation);
    for (auto _ : state) {
        // The previous iteration's call has dealt with these comments, so all 50 are made new
        // again, inside the measured time.
        for (auto const& comment : conversation->comments())
            comment->setIsNew(true);
        client.marksAsReadCommentsFromTicket(conversation);
    }
    state.SetLabel("50 comments");
}
BENCHMARK(BM_MarkConversationRead)->Unit(benchmark::kMillisecond);

void BM_LoadTickets(benchmark::State& state)
{
    Home home;
    auto folder = Foundation::Paths::join(home.path, "load");
    {
        // The 100 tickets, 500 comments in all, are stored before the timed loop starts.
        auto& client = home.desk("load");
        for (int i = 1; i <= 100; ++i)
            client.saveTicket(ticket(i, 5));
    }
    for (auto _ : state) {
        // Runs before desk in every round, so that the tickets are loaded again from the same
        // folder; both calls are timed.
        HXZendesk::update();
        auto& client = home.desk("load");
        benchmark::DoNotOptimize(client.tickets()->size());
    }
    state.SetLabel("100 tickets x 5 comments");
}
BENCHMARK(BM_LoadTickets)->Unit(benchmark::kMillisecond);

}
