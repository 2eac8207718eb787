/*
 * Answers the current time from a replaceable provider, or from the system clock when none is set;
 * a mutex guards the provider.
 */
#include <foundation/DateSource.h>

#include <chrono>
#include <mutex>

namespace Foundation {

namespace {

std::mutex s_mutex;
std::function<Date()> s_provider;

}

Date DateSource::systemNow()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return { std::chrono::duration<double>(now).count() };
}

Date DateSource::now()
{
    // Copied so that it runs without the lock: a provider may itself call setProvider().
    std::function<Date()> provider;
    {
        std::lock_guard lock(s_mutex);
        provider = s_provider;
    }
    return provider ? provider() : systemNow();
}

void DateSource::setProvider(std::function<Date()> provider)
{
    std::lock_guard lock(s_mutex);
    s_provider = std::move(provider);
}

void DateSource::setFixed(Date date)
{
    setProvider([date] { return date; });
}

}
