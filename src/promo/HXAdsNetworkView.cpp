/*
 * Runs a banner slot in rounds. next() asks the services server for a banner on a worker,
 * nextBannerInfoDidLoad() takes the answer on the main thread, and updateBanner() shows the
 * picture and starts one-second ticks that count m_duration down to the following next(). The last
 * custom answer is kept in the user defaults and its pictures in the caches folder, both per
 * language, so a failed request still leaves something to show. The view must be owned by a
 * shared_ptr before next() is called, as shared_from_this() is used there.
 */
#include "HXAdsNetworkView.h"

#include "HXAdvertServiceUtils.h"
#include "PromoSupport.h"

#include <foundation/Bundle.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Json.h>
#include <foundation/ServerText.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <net/FormEncoding.h>
#include <ui/Button.h>

using Foundation::Dictionary;
using Foundation::Value;

HXAdsNetworkView::HXAdsNetworkView(UI::Rect frame)
    : UI::View(frame)
{
    setBackgroundColor(UI::Color::rgb(0, 1, 0));
}

HXAdsNetworkView::~HXAdsNetworkView()
{
    cancelTick();
}

void HXAdsNetworkView::registerNetworks()
{
    // No ad-mediation client exists here; with no application id there is nothing to start anyway.
}

std::string HXAdsNetworkView::platform() const
{
    return HXAdvertServiceUtils::platform();
}

// The result becomes part of a folder name and a defaults key as well as the request, so a
// language that is not a safe name is replaced by "en".
std::string HXAdsNetworkView::currentLocale()
{
    auto languages = Foundation::Strings::preferredLanguages();
    if (languages.empty() || !PromoSupport::isSafeName(languages.front()))
        return "en";
    return languages.front();
}

std::string HXAdsNetworkView::pictureFolder()
{
    return Foundation::Paths::join(Foundation::Paths::join(Foundation::Paths::caches(), "HXAdsNetwork"), currentLocale());
}

// Split by language like pictureFolder(), so that a stored answer and the pictures it names belong
// together.
std::string HXAdsNetworkView::customInfoKey()
{
    return "HXAdsNetwork_CustomBannerInfo_" + currentLocale();
}

// MARK: The rotation

void HXAdsNetworkView::next()
{
    // One request at a time; nextBannerInfoDidLoad() clears the flag.
    if (m_nextBannerLoading)
        return;
    if (!m_bannerView)
        showCustomBanner();
    // Must come after showCustomBanner(), which may itself have started a tick through
    // updateBanner(). The countdown rests until the answer is in.
    cancelTick();
    m_nextBannerLoading = true;
    std::weak_ptr<HXAdsNetworkView> weak = std::static_pointer_cast<HXAdsNetworkView>(shared_from_this());
    // The worker holds no reference to the view, so the view always ends on the main thread.
    PromoSupport::startWorker([weak, address = requestAddress(), type = requestOrientation()] {
        // The address and type were worked out before the worker started, because they come from
        // virtual methods of the view. The worker has its own copies.
        auto answer = loadBannerInfo(address, type);
        // The block refers to the answer on the worker's stack, which holds only because the
        // worker waits here until the block has run.
        Foundation::RunLoop::main().performOnMainAndWait([&] {
            // A view its host has let go of is not brought back for an answer.
            if (auto self = weak.lock())
                self->nextBannerInfoDidLoad(std::move(answer));
        });
    });
}

// Without a configured server the address is empty, which loadBannerInfo() turns into no answer;
// the slot then goes on with the custom banner. The text values are escaped so that a character
// such as & cannot split the query.
std::string HXAdsNetworkView::requestAddress() const
{
    auto base = PromoSupport::trimmedBase(Foundation::Settings::string("ServicesServerBaseURL"));
    if (base.empty())
        return {};
    auto identifier = Foundation::Bundle::infoDictionary().get("CFBundleIdentifier").toString();
    return base + "/ads/ads.php?action=next&app_id=" + Net::percentEscape(identifier) + "&device=" + Net::percentEscape(platform())
        + "&locale=" + Net::percentEscape(currentLocale()) + "&type=" + std::to_string(requestOrientation());
}

std::optional<Dictionary> HXAdsNetworkView::parseAnswer(std::string_view body)
{
    auto parsed = Foundation::ServerText::parseJson(body);
    if (!parsed || !parsed->isDictionary())
        return std::nullopt;
    auto const& status = parsed->asDictionary().get("status");
    // A true or false is turned away explicitly, and the comparison is made as a double, so 200.0
    // passes and 200.5 does not.
    if (!status.isNumber() || status.isBool() || status.toDouble() != 200)
        return std::nullopt;
    return parsed->asDictionary();
}

// Blocks the caller while it loads, and reads the view for its address. next() calls
// loadBannerInfo() directly so that its worker stays clear of the view.
std::optional<Dictionary> HXAdsNetworkView::loadNextBannerInfo() const
{
    return loadBannerInfo(requestAddress(), requestOrientation());
}

std::optional<Dictionary> HXAdsNetworkView::loadBannerInfo(std::string const& address, int type)
{
    if (address.empty())
        return std::nullopt;
    auto answer = PromoSupport::load(address);
    if (!answer.body)
        return std::nullopt;
    auto info = parseAnswer(*answer.body);
    if (!info)
        return std::nullopt;
    // A copy: the names below are added to the answer the service belongs to.
    auto service = info->get("service");
    if (service.isDictionary()) {
        // Type 0 fetches both pictures, 1 the portrait one and 2 the landscape one. A picture that
        // cannot be fetched does not spoil the answer: its duration and link still count.
        if (type == 0 || type == 1)
            if (auto name = imageNameWithURL(service.asDictionary().get("banner-portrait-url").toString()))
                info->set("banner-portrait", *name);
        if (type == 0 || type == 2)
            if (auto name = imageNameWithURL(service.asDictionary().get("banner-landscape-url").toString()))
                info->set("banner-landscape", *name);
    }
    return info;
}

std::optional<std::string> HXAdsNetworkView::imageNameWithURL(std::string const& url)
{
    if (url.empty())
        return std::nullopt;
    auto base = PromoSupport::trimmedBase(Foundation::Settings::string("ServicesServerBaseURL"));
    auto address = PromoSupport::webLink(base.empty() ? base : base + "/", url);
    if (!address)
        return std::nullopt;
    auto picture = PromoSupport::load(*address, PromoSupport::kMaxPictureBytes);
    if (!picture.body)
        return std::nullopt;
    Foundation::Data bytes(picture.body->begin(), picture.body->end());
    // Decoded once as a test, so that bytes which are no picture never reach the cache folder.
    if (!UI::Image::imageWithData(bytes))
        return std::nullopt;
    auto folder = pictureFolder();
    if (!Foundation::FileSystem::createDirectories(folder))
        return std::nullopt;
    // Named by a digest of the address, so no address can name a place outside the folder.
    auto name = Foundation::Digest::hex(Foundation::Digest::sha256(*address)) + ".img";
    // The same address gives the same name, so a later download replaces the file. The atomic
    // write matters because the main thread's side may be loading that file at the same moment.
    if (!Foundation::FileSystem::writeFileAtomically(Foundation::Paths::join(folder, name), bytes))
        return std::nullopt;
    return name;
}

// 45 stays 45, 0 and the text "45" both give 30, and 100000 is cut to 86400, one day. The limit is
// applied in 64 bits before the cast, so a huge number cannot overflow the int.
int HXAdsNetworkView::durationFrom(Value const& value)
{
    if (!value.isNumber() || value.isBool())
        return kDefaultDuration;
    auto seconds = value.toInt();
    return seconds < 1 ? kDefaultDuration : int(std::min<int64_t>(seconds, 24 * 3600));
}

void HXAdsNetworkView::nextBannerInfoDidLoad(std::optional<Dictionary> answer)
{
    // These defaults hold for a missing, disabled or malformed answer. The custom banner then
    // shows for 30 seconds with whatever was stored earlier.
    m_currentNetworkType = CustomType;
    m_duration = kDefaultDuration;
    if (answer && answer->get("service").isDictionary() && answer->get("enabled").toBool()) {
        auto const& service = answer->get("service").asDictionary();
        m_duration = durationFrom(service.get("duration"));
        auto name = service.get("name").toString();
        if (name == "iad")
            m_currentNetworkType = IAdType;
        else if (name == kMediationName)
            m_currentNetworkType = MediationType;
        else if (name == kDisplayAdName)
            m_currentNetworkType = DisplayAdType;
        else if (name == "custom") {
            auto& defaults = Foundation::UserDefaults::standard();
            // Keeps the whole answer, including the file names loadBannerInfo() added. It has to
            // be stored before updateBanner() below, which reads it back through
            // customBannerInfo().
            defaults.set(customInfoKey(), Value(*answer));
            defaults.synchronize();
        }
    }
    m_nextBannerLoading = false;
    updateBanner();
}

void HXAdsNetworkView::updateBanner()
{
    if (m_bannerView) {
        m_bannerView->removeFromSuperview();
        m_bannerView = nullptr;
    }
    updateOrientation();
    // May still be null here: a stored picture arrives later, and showBannerPicture() then adds
    // the button itself.
    if (m_bannerView)
        addSubview(m_bannerView);
    // A pending tick is left alone; a second one would make the countdown run twice as fast.
    if (!m_timer)
        scheduleTick();
}

void HXAdsNetworkView::updateOrientation()
{
    // Banners of networks that do not exist here are always missing: the custom banner stands in.
    if (m_currentNetworkType == NoneType)
        return;
    // Orientations 1 and 2 take the portrait picture, any other value the landscape one.
    bool portrait = m_orientation == 1 || m_orientation == 2;
    // A picture of the banner service is decoded off the window's thread, and shown when it comes
    // if it is still the one asked for last; the bundle's own banner is at hand.
    auto info = customBannerInfo();
    auto path = info ? storedPicturePath(info, portrait ? "banner-portrait" : "banner-landscape") : std::nullopt;
    // Counted up even when no file is loaded, so that an earlier load is outdated too. If load 5
    // finishes after load 6 was asked for, its callback sees 6 and drops the picture.
    uint64_t asked = ++m_bannerPicturesAsked;
    if (!path) {
        // The bundle's banner is for when no answer is stored. A stored answer without a usable
        // picture name gives an empty button instead.
        showBannerPicture(info ? nullptr : portrait ? defaultBannerPortraitImage() : defaultBannerLandscapeImage());
        return;
    }
    std::weak_ptr<HXAdsNetworkView> weak = std::static_pointer_cast<HXAdsNetworkView>(weak_from_this().lock());
    UI::Image::loadFromFile(*path, [weak, asked](UI::ImageRef image) {
        auto self = weak.lock();
        if (self && self->m_bannerPicturesAsked == asked)
            self->showBannerPicture(std::move(image));
    });
}

void HXAdsNetworkView::showBannerPicture(UI::ImageRef const& image)
{
    auto& button = customBanner();
    button->setBackgroundImage(image);
    // Without an image the button shrinks to zero size, so there is nothing to touch either.
    UI::Size size = image ? image->size() : UI::Size {};
    button->setFrame({ 0, 0, size.width, size.height });
    if (m_bannerView && m_bannerView != button)
        m_bannerView->removeFromSuperview();
    m_bannerView = button;
    if (m_bannerView->superview() != this)
        addSubview(m_bannerView);
    m_bannerView->setAutoresizingMask(FlexibleMargins);
    // Centred after the frame is set, since the new size decides where the origin falls.
    m_bannerView->setCenter(bounds().center());
}

// Each tick fires once and timerFire() schedules the next, so cancelling the pending one stops the
// whole countdown. The timer holds the view weakly and does not keep it alive.
void HXAdsNetworkView::scheduleTick()
{
    std::weak_ptr<HXAdsNetworkView> weak = std::static_pointer_cast<HXAdsNetworkView>(weak_from_this().lock());
    m_timer = Foundation::RunLoop::main().scheduleTimer(1, false, [weak](Foundation::Timer&) {
        if (auto self = weak.lock())
            self->timerFire();
    });
}

void HXAdsNetworkView::cancelTick()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer = nullptr;
}

void HXAdsNetworkView::timerFire()
{
    // The fired timer is spent. It is cleared first because updateBanner() and resume() take a
    // non-null m_timer as a tick still to come.
    m_timer = nullptr;
    --m_duration;
    // A duration of 30 is rescheduled 29 times; the thirtieth tick reaches 0 and asks for the next
    // banner.
    if (m_duration < 1) {
        next();
        return;
    }
    scheduleTick();
}

void HXAdsNetworkView::showCustomBanner()
{
    // The duration starts at 0, which would end the banner at its first tick. A countdown already
    // under way keeps its remaining seconds.
    if (m_duration < 1)
        m_duration = kDefaultDuration;
    m_currentNetworkType = CustomType;
    updateBanner();
}

// m_duration is kept, so a slot paused with 12 seconds left resumes with 12.
void HXAdsNetworkView::pause()
{
    if (m_nextBannerLoading)
        return;
    cancelTick();
}

void HXAdsNetworkView::resume()
{
    if (m_nextBannerLoading)
        return;
    // True before the first banner, so resume() can also start the rotation.
    if (m_duration < 1) {
        next();
        return;
    }
    if (!m_timer)
        scheduleTick();
}

// Swaps the picture and leaves the countdown as it is. Before the first banner only the
// orientation is recorded, for updateOrientation() to use later.
void HXAdsNetworkView::layoutPortrait()
{
    m_orientation = 1;
    updateOrientation();
}

void HXAdsNetworkView::layoutLandscape()
{
    m_orientation = 4;
    updateOrientation();
}

// MARK: The custom banner

std::optional<Dictionary> HXAdsNetworkView::customBannerInfo() const
{
    auto stored = Foundation::UserDefaults::standard().object(customInfoKey());
    if (!stored.isDictionary())
        return std::nullopt;
    return stored.asDictionary();
}

std::optional<std::string> HXAdsNetworkView::storedPicturePath(std::optional<Dictionary> const& info, char const* key)
{
    auto name = info ? info->get(key).toString() : std::string();
    // Only the names this view gave its pictures are read back.
    if (!PromoSupport::isSafeName(name))
        return std::nullopt;
    return Foundation::Paths::join(HXAdsNetworkView::pictureFolder(), name);
}

// Reads and decodes on the calling thread, unlike updateOrientation(), which has the file loaded
// in the background.
static UI::ImageRef storedPicture(std::optional<Dictionary> const& info, char const* key)
{
    auto path = HXAdsNetworkView::storedPicturePath(info, key);
    return path ? UI::Image::imageWithContentsOfFile(*path) : nullptr;
}

UI::ImageRef HXAdsNetworkView::customBannerPortraitImage() const
{
    auto info = customBannerInfo();
    return info ? storedPicture(info, "banner-portrait") : defaultBannerPortraitImage();
}

UI::ImageRef HXAdsNetworkView::customBannerLandscapeImage() const
{
    auto info = customBannerInfo();
    return info ? storedPicture(info, "banner-landscape") : defaultBannerLandscapeImage();
}

// The default link goes with the default banner: once an answer is stored, its own link counts,
// even if that yields nothing.
std::optional<std::string> HXAdsNetworkView::customBannerLink() const
{
    auto info = customBannerInfo();
    if (!info)
        return defaultBannerLink();
    auto const& service = info->get("service");
    if (!service.isDictionary())
        return std::nullopt;
    return PromoSupport::webLink({}, service.asDictionary().get("link").toString());
}

std::shared_ptr<UI::Button> const& HXAdsNetworkView::customBanner()
{
    // Built once and reused for every picture, so the touch handler is added a single time. The
    // handler holds a bare pointer to this view, so the button must not be pressed after the view
    // is gone.
    if (!m_customBanner) {
        m_customBanner = std::make_shared<UI::Button>();
        m_customBanner->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { customBannerTouched(); });
    }
    return m_customBanner;
}

void HXAdsNetworkView::customBannerTouched()
{
    // The service's own link, told back to the user when no address could be made of it.
    std::string given;
    if (auto info = customBannerInfo()) {
        auto const& service = info->get("service");
        if (service.isDictionary())
            given = service.asDictionary().get("link").toString();
    }
    PromoSupport::openServiceLink(customBannerLink(), given);
}
