/*
 * Converts between Date values, which count seconds, and calendar fields or text, using ICU, which
 * counts milliseconds. Operations that depend on a zone get it from zoneFor(), which first brings
 * ICU's default zone in line with TZ; calendarFor() and formatWith() attach that zone to an ICU
 * object made for the call. The shared state is the last seen TZ, guarded by a mutex; the pattern
 * cache is kept per thread.
 */
#include <foundation/Calendar.h>

#include <foundation/Locale.h>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace Foundation {

namespace {

std::mutex s_zoneMutex;
// Differs from the marker for a missing TZ and from ordinary zone names, so the first call does
// not return early and sets ICU's default.
std::string s_lastTZ = "\x01unset";

// ICU reads TZ once and caches the zone; look at TZ again on every use so a change takes effect.
void refreshDefaultZone()
{
    char const* tz = std::getenv("TZ");
    // The marker keeps a missing TZ apart from an empty one: the first means the host's zone, the
    // second UTC.
    std::string current = tz ? std::string(tz) : std::string("\x02none");
    std::lock_guard lock(s_zoneMutex);
    if (current == s_lastTZ)
        return;
    s_lastTZ = current;
    icu::TimeZone* zone = nullptr;
    if (tz && !*tz) {
        zone = icu::TimeZone::createTimeZone("UTC");
    } else {
        zone = icu::TimeZone::detectHostTimeZone();
        icu::UnicodeString id;
        // ICU answers Etc/Unknown when it cannot tell the host's zone; UTC takes its place.
        if (zone && zone->getID(id) == icu::UnicodeString("Etc/Unknown")) {
            delete zone;
            zone = icu::TimeZone::createTimeZone("UTC");
        }
    }
    // adoptDefault takes ownership of the zone. The lock is still held, so threads that see the
    // same change do not both set it.
    if (zone)
        icu::TimeZone::adoptDefault(zone);
}

// Gives the caller its own zone object: a copy of the default for an empty name, else the named
// zone. Callers release() it into ICU functions that adopt it.
std::unique_ptr<icu::TimeZone> zoneFor(std::string const& name)
{
    refreshDefaultZone();
    if (name.empty())
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
}

icu::Locale localeFor(std::string_view locale)
{
    std::string id = locale.empty() ? Locale::current() : std::string(locale);
    return icu::Locale::createCanonical(id.c_str());
}

std::unique_ptr<icu::Calendar> calendarFor(std::string const& zone, Date date)
{
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps week numbering independent of the user's locale.
    auto calendar = std::make_unique<icu::GregorianCalendar>(zoneFor(zone).release(), icu::Locale::getRoot(), status);
    if (U_FAILURE(status))
        return nullptr;
    calendar->setLenient(true);
    calendar->setTime(date.seconds * 1000.0, status);
    if (U_FAILURE(status))
        return nullptr;
    return calendar;
}

Date dateOf(icu::Calendar const& calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    UDate ms = calendar.getTime(status);
    return { U_FAILURE(status) ? 0.0 : ms / 1000.0 };
}

std::string utf8(icu::UnicodeString const& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// A plain cast would not do: ICU numbers its styles the other way round, kFull being 0 and kShort
// 3.
icu::DateFormat::EStyle icuStyle(Calendar::Style style)
{
    switch (style) {
    case Calendar::Style::None: return icu::DateFormat::kNone;
    case Calendar::Style::Short: return icu::DateFormat::kShort;
    case Calendar::Style::Medium: return icu::DateFormat::kMedium;
    case Calendar::Style::Long: return icu::DateFormat::kLong;
    case Calendar::Style::Full: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

// Takes ownership of formatter and accepts null, which gives an empty text. The zone must be set
// before format(), since a new formatter starts with ICU's default zone.
std::string formatWith(icu::DateFormat* formatter, std::string const& zone, Date date)
{
    if (!formatter)
        return {};
    std::unique_ptr<icu::DateFormat> owner(formatter);
    owner->adoptTimeZone(zoneFor(zone).release());
    icu::UnicodeString out;
    owner->format(date.seconds * 1000.0, out);
    return utf8(out);
}

}

std::string Calendar::localTimeZone()
{
    auto zone = zoneFor({});
    icu::UnicodeString id;
    zone->getID(id);
    return utf8(id);
}

DateComponents Calendar::components(Date date) const
{
    DateComponents c;
    auto calendar = calendarFor(m_timeZone, date);
    if (!calendar)
        return c;
    UErrorCode status = U_ZERO_ERROR;
    c.year = calendar->get(UCAL_EXTENDED_YEAR, status);
    // ICU counts months from 0, so 1 is added here and subtracted again in date().
    c.month = calendar->get(UCAL_MONTH, status) + 1;
    c.day = calendar->get(UCAL_DATE, status);
    c.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    c.minute = calendar->get(UCAL_MINUTE, status);
    c.second = calendar->get(UCAL_SECOND, status);
    c.weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
    c.weekOfYear = calendar->get(UCAL_WEEK_OF_YEAR, status);
    // Rounding down keeps the fraction from going negative before 1970: -0.25 gives -1 and 0.75,
    // where truncation would leave -0.25.
    double whole = std::floor(date.seconds);
    c.fraction = date.seconds - whole;
    return c;
}

Date Calendar::date(DateComponents const& c) const
{
    auto calendar = calendarFor(m_timeZone, Date {});
    if (!calendar)
        return {};
    // calendarFor() has set a moment with all its fields; clearing them leaves only the values
    // below to decide the time.
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, c.year);
    // The lenient calendar does the rolling over: month 13 is set as 12, which ICU reads as
    // January of the next year.
    calendar->set(UCAL_MONTH, c.month - 1);
    calendar->set(UCAL_DATE, c.day);
    calendar->set(UCAL_HOUR_OF_DAY, c.hour);
    calendar->set(UCAL_MINUTE, c.minute);
    calendar->set(UCAL_SECOND, c.second);
    calendar->set(UCAL_MILLISECOND, 0);
    return dateOf(*calendar);
}

Date Calendar::date(int year, int month, int day, int hour, int minute, int second) const
{
    DateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    c.hour = hour;
    c.minute = minute;
    c.second = second;
    return date(c);
}

// ICU does the carrying in this object's zone. Hours, minutes and seconds are added as elapsed
// time, so 24 hours and 1 day differ across a daylight-saving change. When ICU fails the date
// comes back unchanged.
Date Calendar::adding(Date date, Unit unit, int amount) const
{
    auto calendar = calendarFor(m_timeZone, date);
    if (!calendar)
        return date;
    UCalendarDateFields field = UCAL_SECOND;
    switch (unit) {
    case Unit::Year: field = UCAL_YEAR; break;
    case Unit::Month: field = UCAL_MONTH; break;
    case Unit::Day: field = UCAL_DATE; break;
    case Unit::Hour: field = UCAL_HOUR_OF_DAY; break;
    case Unit::Minute: field = UCAL_MINUTE; break;
    case Unit::Second: field = UCAL_SECOND; break;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->add(field, amount, status);
    if (U_FAILURE(status))
        return date;
    return dateOf(*calendar);
}

// Rebuilds the date from year, month and day alone; where a daylight-saving change skips midnight,
// the result is the later time that date() gives.
Date Calendar::startOfDay(Date date) const
{
    auto c = components(date);
    return this->date(c.year, c.month, c.day);
}

std::string Calendar::format(Date date, std::string_view pattern, std::string_view locale) const
{
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), int32_t(pattern.size()))), localeFor(locale), status);
    if (U_FAILURE(status))
        return {};
    return formatWith(formatter.release(), m_timeZone, date);
}

std::string Calendar::format(Date date, Style dateStyle, Style timeStyle, std::string_view locale) const
{
    if (dateStyle == Style::None && timeStyle == Style::None)
        return {};
    return formatWith(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), localeFor(locale)),
        m_timeZone, date);
}

std::string Calendar::formatSkeleton(Date date, std::string_view skeleton, std::string_view locale) const
{
    UErrorCode status = U_ZERO_ERROR;
    auto* formatter = icu::DateFormat::createInstanceForSkeleton(
        icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), int32_t(skeleton.size()))), localeFor(locale), status);
    if (U_FAILURE(status)) {
        delete formatter;
        return {};
    }
    return formatWith(formatter, m_timeZone, date);
}

std::string Calendar::bestPattern(std::string_view skeleton, std::string_view locale)
{
    // Making a pattern generator costs about a third of a millisecond, and a date picker asks for its
    // wheels' order several times a frame: the answers, which depend on nothing else, are kept.
    thread_local std::map<std::pair<std::string, std::string>, std::string> known;
    auto key = std::pair { std::string(skeleton), std::string(locale) };
    if (auto found = known.find(key); found != known.end())
        return found->second;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(localeFor(locale), status));
    // A failure is not stored, so the next call tries again.
    if (U_FAILURE(status) || !generator)
        return {};
    auto pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), int32_t(skeleton.size()))), status);
    if (U_FAILURE(status))
        return {};
    std::string text;
    pattern.toUTF8String(text);
    return known.emplace(std::move(key), std::move(text)).first->second;
}

// Strict in two ways: the fields must be in range, and the pattern must use up the whole text. A
// text that names no zone is read in this object's zone.
std::optional<Date> Calendar::parse(std::string_view text, std::string_view pattern, std::string_view locale) const
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), int32_t(pattern.size()))), localeFor(locale), status);
    if (U_FAILURE(status))
        return std::nullopt;
    formatter.adoptTimeZone(zoneFor(m_timeZone).release());
    // A lenient parser would read 2023-02-31 as 3 March.
    formatter.setLenient(false);
    icu::ParsePosition position(0);
    auto input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    UDate ms = formatter.parse(input, position);
    // The error index is -1 on success. "2024-01-02x" with yyyy-MM-dd stops at index 10 of 11 and
    // is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    return Date { ms / 1000.0 };
}

int Calendar::firstWeekday(std::string_view locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(localeFor(locale), status));
    if (U_FAILURE(status) || !calendar)
        return 1;
    return int(calendar->getFirstDayOfWeek(status));
}

}
