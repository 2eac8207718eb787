#include "GStreamerBackend.h"

#include "AudioPlayer.h"
#include "AudioRecorder.h"
#include "FilmHeader.h"
#include "MovieCutProcess.h"
#include "MoviePlayer.h"
#include "WarmFilm.h"

#include <foundation/Log.h>
#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Media {

struct GStreamerBackend::Discoverer {
    GstDiscoverer* discoverer { nullptr };
    // Worker threads read lengths too (the import of shared files); one discoverer serves all.
    std::mutex mutex;
    ~Discoverer()
    {
        if (discoverer)
            g_object_unref(discoverer);
    }
};

namespace {

using Foundation::RunLoop;

// playbin's GstPlayFlags, which its headers do not export.
constexpr unsigned playVideo = 0x1;
constexpr unsigned playAudio = 0x2;
constexpr unsigned playSoftVolume = 0x10;

// A pipeline of files, decoders and our own sinks always answers, with its result or an error, so
// its loads wait for that answer however busy the machine is. A limit stays only where a sound
// device or server takes part, which may never answer; reaching it is a failure to load, never a
// value read before the answer.
constexpr GstClockTime deviceAnswerLimit = 30 * GST_SECOND;

// The discoverer reads local files through its own sinks; it takes no "none", so its longest limit.
constexpr GstClockTime discovererLimit = 3600 * GST_SECOND;

bool startGStreamer()
{
    static bool started = [] {
        GError* error = nullptr;
        bool ok = gst_init_check(nullptr, nullptr, &error);
        if (error)
            g_error_free(error);
        return ok;
    }();
    return started;
}

bool isFile(std::string const& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string uriFor(std::string const& path)
{
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &error);
    if (error)
        g_error_free(error);
    if (!uri)
        return {};
    std::string result = uri;
    g_free(uri);
    return result;
}

bool hasDeviceNode(char suffix)
{
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("pcmC", 0) == 0 && !name.empty() && name.back() == suffix)
            return true;
    }
    return false;
}

bool hasSoundServer()
{
    if (std::getenv("PULSE_SERVER"))
        return true;
    char const* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime)
        return false;
    std::error_code error;
    std::filesystem::path dir(runtime);
    return std::filesystem::exists(dir / "pulse" / "native", error) || std::filesystem::exists(dir / "pipewire-0", error);
}

std::string elementChoice(char const* variable, char const* automatic, char const* fallback, char deviceSuffix)
{
    if (char const* chosen = std::getenv(variable); chosen && *chosen) {
        if (!std::strcmp(chosen, "null") || !std::strcmp(chosen, "fake") || !std::strcmp(chosen, "none"))
            return fallback;
        if (!std::strcmp(chosen, "auto"))
            return automatic;
        return chosen;
    }
    return hasSoundServer() || hasDeviceNode(deviceSuffix) ? automatic : fallback;
}

GstElement* makeAudioSink()
{
    std::string name = GStreamerBackend::audioSinkName();
    GstElement* sink = gst_element_factory_make(name.c_str(), nullptr);
    if (!sink) {
        name = "fakesink";
        sink = gst_element_factory_make("fakesink", nullptr);
    }
    // A fake sink must still keep the pace of the clock, or a file would "play" in an instant.
    if (sink && name == "fakesink")
        g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

// How long a load into this sink may wait for its answer: no limit for our own sinks.
GstClockTime answerLimitFor(GstElement* audioSink)
{
    if (!audioSink)
        return GST_CLOCK_TIME_NONE;
    GstElementFactory* factory = gst_element_get_factory(audioSink);
    char const* name = factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : nullptr;
    bool own = name && (!std::strcmp(name, "fakesink") || !std::strcmp(name, "appsink"));
    return own ? GST_CLOCK_TIME_NONE : deviceAnswerLimit;
}

double seconds(gint64 nanoseconds)
{
    return double(nanoseconds) / double(GST_SECOND);
}

gint64 nanoseconds(double seconds)
{
    return gint64(seconds * double(GST_SECOND));
}

// The length of a file's sound read by decoding it to its end, as fast as it decodes. A parser
// that has seen too few frames when the file is first read (an MP3 without a length header, read
// on a busy machine) cannot yet estimate the length; the end always tells it.
std::optional<double> decodedLength(std::string const& uri)
{
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* source = gst_element_factory_make("uridecodebin", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!pipeline || !source || !sink) {
        if (pipeline)
            gst_object_unref(pipeline);
        if (source)
            gst_object_unref(source);
        if (sink)
            gst_object_unref(sink);
        return std::nullopt;
    }
    GstCaps* sound = gst_caps_from_string("audio/x-raw");
    g_object_set(source, "uri", uri.c_str(), "caps", sound, nullptr);
    gst_caps_unref(sound);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    // The first sound stream goes to the sink; any other pad stays unlinked.
    g_signal_connect(source, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer data) {
        GstPad* into = gst_element_get_static_pad(GST_ELEMENT(data), "sink");
        if (into && !gst_pad_is_linked(into))
            gst_pad_link(pad, into);
        if (into)
            gst_object_unref(into);
    }), sink);
    std::optional<double> length;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        GstBus* bus = gst_element_get_bus(pipeline);
        // Local files through our own sink always end, with their end or an error.
        GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            gint64 at = 0;
            if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &at) && at > 0)
                length = seconds(at);
            else if (gst_element_query_position(pipeline, GST_FORMAT_TIME, &at) && at > 0)
                length = seconds(at);
        }
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return length;
}

// Whether what the discoverer missed reads a film's picture or sound: a decoder, or the demuxer of a
// film's container, whose caps are video or audio ("decoder-video/x-h264, ...", after the installer
// detail's four fields). A picture or a text it cannot read makes no film of the file.
bool missesFilmDecoder(GstDiscovererInfo* found)
{
    gchar const** details = gst_discoverer_info_get_missing_elements_installer_details(found);
    for (; details && *details; ++details) {
        std::string_view detail = *details;
        for (int field = 0; field < 4 && !detail.empty(); ++field) {
            size_t bar = detail.find('|');
            detail = bar == std::string_view::npos ? std::string_view() : detail.substr(bar + 1);
        }
        if (detail.starts_with("decoder-video/") || detail.starts_with("decoder-audio/"))
            return true;
    }
    return false;
}

// What the discoverer reads of a file: its streams, length and tags; `undecodable`, when given, is
// set where a decoder of its picture or sound is missing here.
std::optional<MediaInfo> discover(GStreamerBackend::Discoverer& discoverer, std::string const& path, bool* undecodable = nullptr)
{
    if (!startGStreamer() || !isFile(path))
        return std::nullopt;
    std::lock_guard lock(discoverer.mutex);
    if (!discoverer.discoverer) {
        GError* error = nullptr;
        discoverer.discoverer = gst_discoverer_new(discovererLimit, &error);
        if (error)
            g_error_free(error);
        if (!discoverer.discoverer)
            return std::nullopt;
    }
    std::string uri = uriFor(path);
    if (uri.empty())
        return std::nullopt;
    GError* error = nullptr;
    GstDiscovererInfo* found = gst_discoverer_discover_uri(discoverer.discoverer, uri.c_str(), &error);
    if (error)
        g_error_free(error);
    if (!found)
        return std::nullopt;
    std::optional<MediaInfo> result;
    if (undecodable && gst_discoverer_info_get_result(found) == GST_DISCOVERER_MISSING_PLUGINS)
        *undecodable = missesFilmDecoder(found);
    if (gst_discoverer_info_get_result(found) == GST_DISCOVERER_OK) {
        MediaInfo info;
        GstClockTime length = gst_discoverer_info_get_duration(found);
        if (GST_CLOCK_TIME_IS_VALID(length))
            info.duration = seconds(gint64(length));
        GList* audio = gst_discoverer_info_get_audio_streams(found);
        info.hasAudio = audio != nullptr;
        gst_discoverer_stream_info_list_free(audio);
        if (info.hasAudio && !(info.duration > 0))
            info.duration = decodedLength(uri).value_or(0);
        GList* video = gst_discoverer_info_get_video_streams(found);
        for (GList* item = video; item; item = item->next) {
            auto* stream = GST_DISCOVERER_VIDEO_INFO(item->data);
            // Cover pictures inside sound files are not movies.
            if (gst_discoverer_video_info_is_image(stream))
                continue;
            info.hasVideo = true;
            info.width = int(gst_discoverer_video_info_get_width(stream));
            info.height = int(gst_discoverer_video_info_get_height(stream));
            break;
        }
        gst_discoverer_stream_info_list_free(video);
        if (GstTagList const* tags = gst_discoverer_info_get_tags(found)) {
            auto text = [tags](char const* tag) {
                gchar* value = nullptr;
                std::string result;
                if (gst_tag_list_get_string(tags, tag, &value) && value)
                    result = value;
                g_free(value);
                return result;
            };
            info.title = text(GST_TAG_TITLE);
            info.artist = text(GST_TAG_ARTIST);
            info.albumTitle = text(GST_TAG_ALBUM);
        }
        if (info.hasAudio || info.hasVideo)
            result = info;
    }
    gst_discoverer_info_unref(found);
    return result;
}

std::shared_ptr<VideoFrame> frameFromSample(GstSample* sample)
{
    if (!sample)
        return nullptr;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return nullptr;
    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ))
        return nullptr;
    auto frame = std::make_shared<VideoFrame>();
    frame->width = GST_VIDEO_FRAME_WIDTH(&mapped);
    frame->height = GST_VIDEO_FRAME_HEIGHT(&mapped);
    frame->stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
    auto const* data = static_cast<uint8_t const*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
    frame->pixels.assign(data, data + size_t(frame->stride) * size_t(frame->height));
    // Stream time: movies with reordered frames start their timestamps after 0.
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        GstClockTime at = GST_BUFFER_PTS(buffer);
        if (GstSegment* segment = gst_sample_get_segment(sample)) {
            GstClockTime streamTime = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, at);
            if (GST_CLOCK_TIME_IS_VALID(streamTime))
                at = streamTime;
        }
        frame->time = seconds(gint64(at));
    }
    gst_video_frame_unmap(&mapped);
    return frame;
}

GstElement* makeFrameSink()
{
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!sink)
        return nullptr;
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(sink, "caps", caps, "sync", TRUE, "max-buffers", 2u, "drop", TRUE, nullptr);
    gst_caps_unref(caps);
    return sink;
}

// A playbin that has loaded its file (PAUSED), with its bus watched by the main run loop. The
// owner's handler gets each message and answers whether it may go on with the next one: after a
// callback that may have destroyed the owner it must say no, and the rest waits for the next turn.
class Pipeline {
public:
    using Handler = std::function<bool(GstMessage*)>;

    ~Pipeline()
    {
        if (m_watch)
            RunLoop::main().unwatchFd(m_watch);
        if (m_element) {
            gst_element_set_state(m_element, GST_STATE_NULL);
            gst_object_unref(m_element);
        }
        if (m_bus)
            gst_object_unref(m_bus);
    }

    // Takes ownership of the element; false when the file does not load. An error while loading
    // ends the wait at once; `limit` bounds it only where a device takes part.
    bool load(GstElement* element, GstClockTime limit)
    {
        m_element = GST_ELEMENT(gst_object_ref_sink(element));
        if (!paused(m_element, limit))
            return false;
        watch();
        return true;
    }

    // The element loaded (PAUSED), on any thread: a player made away from the window's thread.
    static bool paused(GstElement* element, GstClockTime limit)
    {
        if (gst_element_set_state(element, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
            return false;
        return gst_element_get_state(element, nullptr, nullptr, limit) == GST_STATE_CHANGE_SUCCESS;
    }

    // Takes ownership of an element loaded already; on the main thread.
    void adopt(GstElement* loaded)
    {
        m_element = loaded;
        watch();
    }

private:
    void watch()
    {
        m_bus = gst_element_get_bus(m_element);
        GPollFD poll;
        gst_bus_get_pollfd(m_bus, &poll);
        m_watch = RunLoop::main().watchFd(poll.fd, RunLoop::Readable, [this](int, short) { drain(); });
    }

public:
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    GstElement* element() const { return m_element; }

    bool setState(GstState state) { return gst_element_set_state(m_element, state) != GST_STATE_CHANGE_FAILURE; }

    void seek(double position)
    {
        m_seekTarget = position;
        m_seekPending = gst_element_seek_simple(m_element, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), nanoseconds(position));
        if (!m_seekPending)
            m_lastPosition = position;
    }

    double position() const
    {
        // Until the seek has settled (its ASYNC_DONE, or an error) the pipeline still answers with
        // the old position, however long a busy machine takes to settle it.
        if (m_seekPending)
            return m_seekTarget;
        gint64 now = 0;
        if (gst_element_query_position(m_element, GST_FORMAT_TIME, &now) && now >= 0)
            m_lastPosition = seconds(now);
        return m_lastPosition;
    }

    std::optional<double> queryDuration() const
    {
        gint64 length = 0;
        if (gst_element_query_duration(m_element, GST_FORMAT_TIME, &length) && length > 0)
            return seconds(length);
        return std::nullopt;
    }

private:
    void drain()
    {
        while (GstMessage* message = gst_bus_pop(m_bus)) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
                m_seekPending = false;
            auto handler = m_handler;
            bool goOn = !handler || handler(message);
            gst_message_unref(message);
            if (!goOn)
                return;
        }
    }

    GstElement* m_element { nullptr };
    GstBus* m_bus { nullptr };
    RunLoop::WatchId m_watch { 0 };
    Handler m_handler;
    bool m_seekPending { false };
    double m_seekTarget { 0 };
    mutable double m_lastPosition { 0 };
};

class GstAudioPlayer final : public AudioPlayer {
public:
    static std::unique_ptr<AudioPlayer> open(std::string const& path, GStreamerBackend& backend)
    {
        if (!startGStreamer() || !isFile(path))
            return nullptr;
        std::string uri = uriFor(path);
        if (uri.empty())
            return nullptr;
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        if (!playbin)
            return nullptr;
        GstElement* sink = makeAudioSink();
        GstClockTime limit = answerLimitFor(sink);
        g_object_set(playbin, "uri", uri.c_str(), "audio-sink", sink, "flags", playAudio | playSoftVolume, nullptr);
        std::unique_ptr<GstAudioPlayer> player(new GstAudioPlayer(path));
        if (!player->m_pipeline.load(playbin, limit))
            return nullptr;
        gint audioStreams = 0;
        g_object_get(playbin, "n-audio", &audioStreams, nullptr);
        if (audioStreams < 1)
            return nullptr;
        player->m_duration = player->m_pipeline.queryDuration();
        player->m_discoverer = backend.discoverer();
        player->m_pipeline.setHandler([raw = player.get()](GstMessage* message) { return raw->handle(message); });
        return player;
    }

protected:
    bool enginePlay() override { return m_pipeline.setState(GST_STATE_PLAYING); }
    void enginePause() override { m_pipeline.setState(GST_STATE_PAUSED); }
    double enginePosition() const override { return m_pipeline.position(); }
    void engineSeek(double position) override { m_pipeline.seek(position); }
    double engineDuration() const override
    {
        if (m_duration)
            return *m_duration;
        // Compressed streams often know their length only after a while; the discoverer reads the
        // same estimate the platform's player would give at once. It takes a good part of a
        // voice's loading, so it runs only for a length asked before the stream knows it.
        m_duration = m_pipeline.queryDuration();
        if (!m_duration && m_discoverer && !m_discovered) {
            m_discovered = true;
            if (auto info = discover(*m_discoverer, path()))
                m_duration = info->duration;
        }
        return m_duration.value_or(0);
    }
    void engineVolume(float volume) override { g_object_set(m_pipeline.element(), "volume", double(volume), nullptr); }

private:
    explicit GstAudioPlayer(std::string const& path) : AudioPlayer(path) { }

    bool handle(GstMessage* message)
    {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            passDidEnd();
            return false;
        case GST_MESSAGE_ERROR:
            playbackDidFail();
            return false;
        case GST_MESSAGE_DURATION_CHANGED:
            if (auto length = m_pipeline.queryDuration())
                m_duration = *length;
            return true;
        default:
            return true;
        }
    }

    Pipeline m_pipeline;
    mutable std::optional<double> m_duration;
    std::shared_ptr<GStreamerBackend::Discoverer> m_discoverer;
    mutable bool m_discovered { false };
};

// Pictures decoded on GStreamer's streaming thread wait here for the main run loop; only the
// newest one is kept, so a slow turn drops pictures instead of queueing them.
struct FrameHandOver {
    std::mutex mutex;
    std::shared_ptr<VideoFrame const> pending;
    bool queued { false };
    std::function<void(std::shared_ptr<VideoFrame const>)> deliver;

    static void offer(std::shared_ptr<FrameHandOver> const& self, std::shared_ptr<VideoFrame const> frame)
    {
        if (!frame)
            return;
        {
            std::lock_guard lock(self->mutex);
            self->pending = std::move(frame);
            if (self->queued)
                return;
            self->queued = true;
        }
        std::weak_ptr<FrameHandOver> weak = self;
        RunLoop::main().performOnMain([weak] {
            auto strong = weak.lock();
            if (!strong)
                return;
            std::shared_ptr<VideoFrame const> frame;
            {
                std::lock_guard lock(strong->mutex);
                strong->queued = false;
                // A player still being made takes it once it is.
                if (!strong->deliver)
                    return;
                frame = std::move(strong->pending);
            }
            auto deliver = strong->deliver;
            if (deliver && frame)
                deliver(std::move(frame));
        });
    }
};

std::shared_ptr<VideoFrame const> thumbnail(std::string const& path, double at)
{
    if (!startGStreamer() || !isFile(path))
        return nullptr;
    std::string uri = uriFor(path);
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = makeFrameSink();
    GstElement* silence = gst_element_factory_make("fakesink", nullptr);
    if (uri.empty() || !playbin || !sink || !silence) {
        for (GstElement* element : { playbin, sink, silence })
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        return nullptr;
    }
    g_object_set(sink, "sync", FALSE, nullptr);
    g_object_set(playbin, "uri", uri.c_str(), "video-sink", sink, "audio-sink", silence, "flags", playVideo, nullptr);
    std::shared_ptr<VideoFrame const> frame;
    // Every part is local (the file, the decoders, our two sinks): each step waits for its answer.
    if (gst_element_set_state(playbin, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE
        && gst_element_get_state(playbin, nullptr, nullptr, GST_CLOCK_TIME_NONE) == GST_STATE_CHANGE_SUCCESS) {
        gst_element_seek_simple(playbin, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), nanoseconds(std::max(0.0, at)));
        if (gst_element_get_state(playbin, nullptr, nullptr, GST_CLOCK_TIME_NONE) == GST_STATE_CHANGE_SUCCESS) {
            GstSample* sample = gst_app_sink_pull_preroll(GST_APP_SINK(sink));
            frame = frameFromSample(sample);
            if (sample)
                gst_sample_unref(sample);
        }
    }
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return frame;
}

// A film's picture taken by a pipeline of its own: the MP4 demuxer first, so a file that is no ISO
// media file is refused by the demuxer's own error (the decoders' automatic choice of a whole file
// can lose it and wait for ever), then the decoder of its first picture stream.
struct FrameGrab {
    GstElement* pipeline { nullptr };
    GstElement* sink { nullptr };
    std::mutex mutex;
    bool videoTaken { false };
    // The picture's gaps pass by: the sink waits for the first picture at or after the time asked.
    bool skipGaps { false };
    // The film's first picture is asked for (no seek).
    bool first { false };
};

bool isVideoPad(GstPad* pad)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    bool video = false;
    if (caps && !gst_caps_is_empty(caps) && !gst_caps_is_any(caps)) {
        char const* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
        video = name && g_str_has_prefix(name, "video/");
    }
    if (caps)
        gst_caps_unref(caps);
    return video;
}

// Adds the element to the running pipeline and links the pad to it.
bool linkAdded(GstElement* pipeline, GstPad* pad, GstElement* element)
{
    gst_bin_add(GST_BIN(pipeline), element);
    gst_element_sync_state_with_parent(element);
    GstPad* input = gst_element_get_static_pad(element, "sink");
    bool linked = input && gst_pad_link(pad, input) == GST_PAD_LINK_OK;
    if (input)
        gst_object_unref(input);
    return linked;
}

void grabDecodedPad(GstElement*, GstPad* pad, gpointer data)
{
    auto& grab = *static_cast<FrameGrab*>(data);
    if (!isVideoPad(pad))
        return;
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    if (!convert)
        return;
    if (linkAdded(grab.pipeline, pad, convert))
        gst_element_link(convert, grab.sink);
}

// libav's decoders decode on a thread a core, each picture on a thread of its own: the first picture
// comes out only once every thread has a picture of its own to decode, so the film's first picture
// costs as many pictures decoded (and as many fresh frames' memory) as the machine has cores. For that
// picture alone a single thread decodes it and no other.
void decodeFirstPictureAlone(GstBin*, GstBin*, GstElement* element, gpointer)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory || !g_str_has_prefix(GST_OBJECT_NAME(factory), "avdec_"))
        return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads"))
        g_object_set(element, "max-threads", 1, nullptr);
}

void grabDemuxedPad(GstElement*, GstPad* pad, gpointer data)
{
    auto& grab = *static_cast<FrameGrab*>(data);
    if (!isVideoPad(pad))
        return;
    {
        std::lock_guard lock(grab.mutex);
        if (std::exchange(grab.videoTaken, true))
            return;
    }
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    if (!decode)
        return;
    if (grab.skipGaps) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, [](GstPad*, GstPadProbeInfo* info, gpointer) {
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            return event && GST_EVENT_TYPE(event) == GST_EVENT_GAP ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
        }, nullptr, nullptr);
    }
    g_signal_connect(decode, "pad-added", G_CALLBACK(grabDecodedPad), &grab);
    if (grab.first)
        g_signal_connect(decode, "deep-element-added", G_CALLBACK(decodeFirstPictureAlone), nullptr);
    linkAdded(grab.pipeline, pad, decode);
}

// The picture at `at` seconds of the film the file source reads at `location`, waiting for
// GStreamer's answer (the preroll, an error or the film's end) and looking at the cancel flag between
// its looks.
std::shared_ptr<VideoFrame const> grabFrameAt(std::string const& location, double at, std::atomic<bool> const& cancelled,
    std::optional<HeaderMend> const& mend = std::nullopt)
{
    FrameGrab grab;
    grab.first = at <= 0;
    grab.pipeline = gst_pipeline_new(nullptr);
    GstElement* file = gst_element_factory_make("filesrc", nullptr);
    GstElement* demux = gst_element_factory_make("qtdemux", nullptr);
    grab.sink = makeFrameSink();
    if (!file || !demux || !grab.sink) {
        for (GstElement* element : { file, demux, grab.sink })
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        gst_object_unref(grab.pipeline);
        return nullptr;
    }
    g_object_set(file, "location", location.c_str(), nullptr);
    // A picture that starts long after the film (the one kind of film read mended) has none at the
    // film's start: its first picture stands for it there.
    if (mend) {
        GStreamerBackend::readMended(file, *mend);
        grab.skipGaps = true;
    }
    g_object_set(grab.sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(grab.pipeline), file, demux, grab.sink, nullptr);
    gst_element_link(file, demux);
    g_signal_connect(demux, "pad-added", G_CALLBACK(grabDemuxedPad), &grab);

    std::shared_ptr<VideoFrame const> frame;
    GstBus* bus = gst_element_get_bus(grab.pipeline);
    bool seeked = at <= 0;
    if (gst_element_set_state(grab.pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) {
        while (!cancelled) {
            GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_SECOND / 10,
                GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
            if (!message)
                continue;
            bool prerolled = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
            gst_message_unref(message);
            if (!prerolled)
                break;
            if (!seeked) {
                seeked = true;
                if (gst_element_seek_simple(grab.pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), nanoseconds(at)))
                    continue;
                break;
            }
            GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(grab.sink), 0);
            frame = frameFromSample(sample);
            if (sample)
                gst_sample_unref(sample);
            break;
        }
    }
    gst_element_set_state(grab.pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(grab.pipeline);
    return frame;
}

std::shared_ptr<VideoFrame const> grabFrame(std::string const& path, double at, std::atomic<bool> const& cancelled,
    std::optional<HeaderMend> const& mend = std::nullopt)
{
    // The file source would follow a link, and wait in its opening for a pipe's writer.
    struct stat found { };
    if (!startGStreamer() || ::lstat(path.c_str(), &found) != 0 || !S_ISREG(found.st_mode))
        return nullptr;
    return grabFrameAt(path, at, cancelled, mend);
}

// Puts the mend's bytes into each buffer the file source reads that holds any of them.
GstPadProbeReturn mendRead(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto const& mend = *static_cast<HeaderMend const*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || !GST_BUFFER_OFFSET_IS_VALID(buffer) || mend.bytes.empty())
        return GST_PAD_PROBE_OK;
    uint64_t offset = GST_BUFFER_OFFSET(buffer);
    uint64_t size = gst_buffer_get_size(buffer);
    uint64_t mendEnd = mend.offset + mend.bytes.size();
    if (size == 0 || mendEnd < mend.offset || offset >= mendEnd || (offset + size > offset && offset + size <= mend.offset))
        return GST_PAD_PROBE_OK;
    uint64_t from = std::max(offset, mend.offset);
    uint64_t to = std::min(mendEnd, offset + size < offset ? mendEnd : offset + size);
    if (from >= to)
        return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    gst_buffer_fill(buffer, gsize(from - offset), mend.bytes.data() + (from - mend.offset), gsize(to - from));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

class GstMoviePlayer final : public MoviePlayer {
public:
    // A playbin loaded (PAUSED) with its sinks, made on any thread.
    struct Loaded {
        GstElement* playbin { nullptr };
        std::shared_ptr<FrameHandOver> handOver;
        MediaInfo info;
        double duration { 0 };
        ~Loaded()
        {
            if (playbin) {
                gst_element_set_state(playbin, GST_STATE_NULL);
                gst_object_unref(playbin);
            }
        }
    };

    // `read` is what a probe of the film read already; without it the film is read here.
    static std::unique_ptr<MoviePlayer> open(std::string const& path, GStreamerBackend& backend, std::optional<MediaInfo> info = std::nullopt)
    {
        if (!startGStreamer() || !isFile(path))
            return nullptr;
        if (!info)
            info = backend.info(path);
        if (!info)
            return nullptr;
        auto loaded = load(path, *info);
        return loaded ? adopt(path, std::move(loaded)) : nullptr;
    }

    // The film's pipeline loaded to its first picture: the part of a player's making that waits for
    // GStreamer, which may run on a worker. Null when the file does not load or holds no picture.
    static std::shared_ptr<Loaded> load(std::string const& path, MediaInfo const& info)
    {
        if (!startGStreamer() || !isFile(path) || !info.hasVideo)
            return nullptr;
        std::string uri = uriFor(path);
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* sink = makeFrameSink();
        if (uri.empty() || !playbin || !sink) {
            for (GstElement* element : { playbin, sink })
                if (element)
                    gst_object_unref(gst_object_ref_sink(element));
            return nullptr;
        }
        auto handOver = std::make_shared<FrameHandOver>();
        GstAppSinkCallbacks callbacks {};
        callbacks.new_preroll = [](GstAppSink* appsink, gpointer data) {
            GstSample* sample = gst_app_sink_pull_preroll(appsink);
            auto const& self = *static_cast<std::shared_ptr<FrameHandOver>*>(data);
            FrameHandOver::offer(self, frameFromSample(sample));
            if (sample)
                gst_sample_unref(sample);
            return GST_FLOW_OK;
        };
        callbacks.new_sample = [](GstAppSink* appsink, gpointer data) {
            GstSample* sample = gst_app_sink_pull_sample(appsink);
            auto const& self = *static_cast<std::shared_ptr<FrameHandOver>*>(data);
            FrameHandOver::offer(self, frameFromSample(sample));
            if (sample)
                gst_sample_unref(sample);
            return GST_FLOW_OK;
        };
        // The streaming thread holds its own reference, released when the sink goes away.
        auto* held = new std::shared_ptr<FrameHandOver>(handOver);
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, held, [](gpointer data) { delete static_cast<std::shared_ptr<FrameHandOver>*>(data); });
        unsigned flags = playVideo | playSoftVolume | (info.hasAudio ? playAudio : 0);
        g_object_set(playbin, "uri", uri.c_str(), "video-sink", sink, "flags", flags, nullptr);
        if (info.headerMend) {
            auto* mend = new HeaderMend(*info.headerMend);
            g_signal_connect_data(playbin, "source-setup", G_CALLBACK(+[](GstElement*, GstElement* source, gpointer data) {
                GStreamerBackend::readMended(source, *static_cast<HeaderMend const*>(data));
            }), mend, [](gpointer data, GClosure*) { delete static_cast<HeaderMend*>(data); }, GConnectFlags(0));
        }
        GstClockTime limit = GST_CLOCK_TIME_NONE;
        if (info.hasAudio) {
            GstElement* audioSink = makeAudioSink();
            limit = answerLimitFor(audioSink);
            g_object_set(playbin, "audio-sink", audioSink, nullptr);
        }
        auto loaded = std::make_shared<Loaded>();
        loaded->playbin = GST_ELEMENT(gst_object_ref_sink(playbin));
        loaded->handOver = handOver;
        loaded->info = info;
        if (!Pipeline::paused(loaded->playbin, limit))
            return nullptr;
        gint64 length = 0;
        loaded->duration = gst_element_query_duration(loaded->playbin, GST_FORMAT_TIME, &length) && length > 0 ? seconds(length) : info.duration;
        return loaded;
    }

    // The player of a loaded pipeline, on the main thread.
    static std::unique_ptr<MoviePlayer> adopt(std::string const& path, std::shared_ptr<Loaded> loaded)
    {
        std::unique_ptr<GstMoviePlayer> player(new GstMoviePlayer(path, loaded->info.width, loaded->info.height, loaded->handOver));
        player->m_pipeline.adopt(std::exchange(loaded->playbin, nullptr));
        player->m_duration = loaded->duration;
        player->m_pipeline.setHandler([raw = player.get()](GstMessage* message) { return raw->handle(message); });
        loaded->handOver->deliver = [raw = player.get()](std::shared_ptr<VideoFrame const> frame) { raw->deliverFrame(std::move(frame)); };
        // The first picture may have come while it was being made.
        std::shared_ptr<VideoFrame const> first;
        {
            std::lock_guard lock(loaded->handOver->mutex);
            first = std::move(loaded->handOver->pending);
        }
        if (first)
            player->deliverFrame(std::move(first));
        return player;
    }

    ~GstMoviePlayer() override
    {
        // Frames already handed over must not reach a player that is gone.
        std::lock_guard lock(m_handOver->mutex);
        m_handOver->deliver = nullptr;
    }

    std::shared_ptr<VideoFrame const> thumbnailImageAtTime(double at) override { return thumbnail(path(), at); }

protected:
    bool enginePlay() override { return m_pipeline.setState(GST_STATE_PLAYING); }
    void enginePause() override { m_pipeline.setState(GST_STATE_PAUSED); }
    double enginePosition() const override { return m_pipeline.position(); }
    void engineSeek(double position) override { m_pipeline.seek(position); }
    double engineDuration() const override { return m_duration; }

private:
    GstMoviePlayer(std::string const& path, int width, int height, std::shared_ptr<FrameHandOver> handOver)
        : MoviePlayer(path, width, height)
        , m_handOver(std::move(handOver))
    {
    }

    bool handle(GstMessage* message)
    {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            passDidEnd();
            return false;
        case GST_MESSAGE_ERROR:
            playbackDidFail();
            return false;
        case GST_MESSAGE_DURATION_CHANGED:
            if (auto length = m_pipeline.queryDuration())
                m_duration = *length;
            return true;
        default:
            return true;
        }
    }

    std::shared_ptr<FrameHandOver> m_handOver;
    Pipeline m_pipeline;
    double m_duration { 0 };
};

class GstAudioRecorder final : public AudioRecorder {
public:
    GstAudioRecorder(std::string const& path, RecordingSettings const& settings)
        : AudioRecorder(path, settings)
    {
    }

    ~GstAudioRecorder() override
    {
        finishOnTeardown();
        release();
    }

    double currentTime() const override { return isRecording() ? RunLoop::main().now() - m_started : 0; }

protected:
    bool engineRecord() override
    {
        release();
        std::error_code error;
        std::filesystem::remove(path(), error);
        if (!startGStreamer())
            return false;
        // No fallback: without a source there is no recording (a silent file would pass for one).
        std::string sourceName = GStreamerBackend::audioSourceName();
        if (sourceName.empty())
            return false;
        GstElement* source = gst_element_factory_make(sourceName.c_str(), nullptr);
        // The test source is asked for by name only; it gives a live tone.
        if (source && sourceName == "audiotestsrc")
            g_object_set(source, "is-live", TRUE, nullptr);
        GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement* resample = gst_element_factory_make("audioresample", nullptr);
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        GstElement* encoder = gst_element_factory_make("wavenc", nullptr);
        GstElement* sink = gst_element_factory_make("filesink", nullptr);
        m_pipeline = gst_pipeline_new(nullptr);
        GstElement* chain[] = { source, convert, resample, filter, encoder, sink };
        bool complete = m_pipeline != nullptr;
        for (GstElement* element : chain)
            complete = complete && element;
        if (!complete) {
            for (GstElement* element : chain)
                if (element)
                    gst_object_unref(gst_object_ref_sink(element));
            if (m_pipeline)
                gst_object_unref(m_pipeline);
            m_pipeline = nullptr;
            return false;
        }
        GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING, "interleaved",
            "rate", G_TYPE_INT, int(settings().sampleRate), "channels", G_TYPE_INT, settings().numberOfChannels, nullptr);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        g_object_set(sink, "location", path().c_str(), nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), source, convert, resample, filter, encoder, sink, nullptr);
        if (!gst_element_link_many(source, convert, resample, filter, encoder, sink, nullptr)
            || gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            release();
            std::filesystem::remove(path(), error);
            return false;
        }
        // A write error (a full disk, a folder gone) ends the recording at once instead of at stop.
        m_bus = gst_element_get_bus(m_pipeline);
        GPollFD poll;
        gst_bus_get_pollfd(m_bus, &poll);
        m_watch = RunLoop::main().watchFd(poll.fd, RunLoop::Readable, [this](int, short) { drainBus(); });
        m_started = RunLoop::main().now();
        return true;
    }

    bool engineStop() override
    {
        if (!m_pipeline)
            return false;
        unwatch();
        // The encoder writes the final sizes into the header when the stream ends. The end reaches
        // even a source blocked on its device (the event unblocks it), so the wait is for the
        // answer: a limit would throw away a recording that a busy machine finishes late.
        gst_element_send_event(m_pipeline, gst_event_new_eos());
        GstBus* bus = gst_element_get_bus(m_pipeline);
        GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
        release();
        return ended && isFile(path());
    }

private:
    void drainBus()
    {
        // Every waiting message is taken, or the descriptor would stay readable.
        while (m_bus) {
            GstMessage* message = gst_bus_pop(m_bus);
            if (!message)
                return;
            bool failed = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
            gst_message_unref(message);
            if (!failed)
                continue;
            release();
            std::error_code error;
            std::filesystem::remove(path(), error);
            engineDidFail();
            return;
        }
    }

    void unwatch()
    {
        if (m_watch)
            RunLoop::main().unwatchFd(m_watch);
        m_watch = {};
        if (m_bus)
            gst_object_unref(m_bus);
        m_bus = nullptr;
    }

    void release()
    {
        unwatch();
        if (!m_pipeline)
            return;
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
    }

    GstElement* m_pipeline { nullptr };
    GstBus* m_bus { nullptr };
    RunLoop::WatchId m_watch {};
    double m_started { 0 };
};

}

GStreamerBackend::GStreamerBackend()
    : m_discoverer(std::make_shared<Discoverer>())
{
}

GStreamerBackend::~GStreamerBackend() = default;

bool GStreamerBackend::isAvailable()
{
    return startGStreamer();
}

bool GStreamerBackend::hasElement(char const* factoryName)
{
    if (!startGStreamer())
        return false;
    GstElementFactory* factory = gst_element_factory_find(factoryName);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

bool GStreamerBackend::playsSoundFileExtension(std::string const& extension)
{
    // What a file of each kind needs beyond playbin's own parts: every element of `needs`, and one
    // of `decoders` (none listed: the first part decodes by itself).
    struct Kind {
        char const* extensions;
        std::vector<char const*> needs;
        std::vector<char const*> decoders;
    };
    static Kind const kinds[] = {
        { " mp3 ", { "mpegaudioparse" }, { "mpg123audiodec", "avdec_mp3" } },
        { " wav ", { "wavparse" }, {} },
        { " flac ", { "flacparse" }, { "flacdec", "avdec_flac" } },
        { " ogg oga ", { "oggdemux" }, { "vorbisdec", "avdec_vorbis" } },
        { " opus ", { "oggdemux" }, { "opusdec", "avdec_opus" } },
        { " m4a ", { "qtdemux" }, { "avdec_aac", "faad", "fdkaacdec" } },
        { " aac ", { "aacparse" }, { "avdec_aac", "faad", "fdkaacdec" } },
        { " aif aiff ", { "aiffparse" }, {} },
    };
    // Anything else (a Core Audio file among them) has no demuxer in GStreamer.
    std::string word = " " + extension + " ";
    for (auto const& kind : kinds) {
        if (!std::strstr(kind.extensions, word.c_str()))
            continue;
        for (char const* need : kind.needs) {
            if (!hasElement(need))
                return false;
        }
        if (kind.decoders.empty())
            return true;
        for (char const* decoder : kind.decoders) {
            if (hasElement(decoder))
                return true;
        }
        return false;
    }
    return false;
}

std::string GStreamerBackend::audioSinkName()
{
    return elementChoice("ZELVO_AUDIO_SINK", "autoaudiosink", "fakesink", 'p');
}

std::string GStreamerBackend::audioSourceName()
{
    return elementChoice("ZELVO_AUDIO_SOURCE", "autoaudiosrc", "", 'c');
}

bool GStreamerBackend::hasCaptureDevice()
{
    std::string source = audioSourceName();
    return !source.empty() && hasElement(source.c_str());
}

namespace {

// The start in the background, one for the process: GStreamer is the process's too.
struct StartUp {
    enum class Phase { None, Running, Ended };
    std::mutex mutex;
    std::condition_variable ended;
    Phase phase { Phase::None };
    std::vector<std::function<void()>> waiting;
};

StartUp& startUp()
{
    // Never destroyed: the worker may still hand its end over while the process exits.
    static auto* state = new StartUp;
    return *state;
}

// What asked for the end of the start, run on the main thread in the order asked.
void runWaiting()
{
    auto& state = startUp();
    for (;;) {
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard lock(state.mutex);
            waiting.swap(state.waiting);
        }
        if (waiting.empty())
            return;
        for (auto& then : waiting)
            then();
    }
}

// Opens each sample as a player does, to its first decoded sound, and lets it go: the type finding,
// demuxers, parsers, decoders and the audio sink a later player of that kind needs are loaded then.
void warmUp(std::vector<std::string> const& samples)
{
    if (!startGStreamer())
        return;
    for (auto const& path : samples) {
        std::string uri = isFile(path) ? uriFor(path) : std::string();
        if (uri.empty())
            continue;
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        if (!playbin)
            return;
        gst_object_ref_sink(playbin);
        GstElement* sink = makeAudioSink();
        GstClockTime limit = answerLimitFor(sink);
        g_object_set(playbin, "uri", uri.c_str(), "audio-sink", sink, "flags", playAudio | playSoftVolume, nullptr);
        if (gst_element_set_state(playbin, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE)
            gst_element_get_state(playbin, nullptr, nullptr, limit);
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
    }
}

}

bool GStreamerBackend::startInBackground(std::vector<std::string> const& samples)
{
    auto& state = startUp();
    {
        std::lock_guard lock(state.mutex);
        if (state.phase != StartUp::Phase::None)
            return true;
        state.phase = StartUp::Phase::Running;
    }
    // A headless run on a virtual clock gives the start real time while its script waits.
    std::thread([samples, work = Foundation::RealWork::begin()]() mutable {
        pthread_setname_np(pthread_self(), "media-start");
        warmUp(samples);
        auto& state = startUp();
        {
            std::lock_guard lock(state.mutex);
            state.phase = StartUp::Phase::Ended;
        }
        state.ended.notify_all();
        RunLoop::main().performOnMain([work = std::move(work)] { runWaiting(); });
    }).detach();
    // A run that ends at once does not tear the libraries down under the worker: the exit waits for
    // its end, which a busy machine only delays (a sample whose sound device hangs holds it for the
    // device's limit).
    std::atexit([] {
        auto& state = startUp();
        std::unique_lock lock(state.mutex);
        state.ended.wait(lock, [&] { return state.phase == StartUp::Phase::Ended; });
    });
    return true;
}

bool GStreamerBackend::isStarting() const
{
    auto& state = startUp();
    std::lock_guard lock(state.mutex);
    return state.phase == StartUp::Phase::Running;
}

void GStreamerBackend::whenStarted(std::function<void()> then)
{
    auto& state = startUp();
    {
        std::lock_guard lock(state.mutex);
        if (state.phase == StartUp::Phase::Running) {
            state.waiting.push_back(std::move(then));
            return;
        }
    }
    // Whatever a hand-over lost to a reset of the main loop goes first.
    runWaiting();
    then();
}

std::unique_ptr<AudioPlayer> GStreamerBackend::makeAudioPlayer(std::string const& path)
{
    return GstAudioPlayer::open(path, *this);
}

std::unique_ptr<MoviePlayer> GStreamerBackend::makeMoviePlayer(std::string const& path)
{
    return GstMoviePlayer::open(path, *this);
}

std::unique_ptr<MoviePlayer> GStreamerBackend::makeCheckedMoviePlayer(std::string const& path, MediaInfo const& read)
{
    return GstMoviePlayer::open(path, *this, read);
}

std::shared_ptr<void> GStreamerBackend::startCheckedMoviePlayer(std::string const& path, MediaInfo const& read,
    std::function<void(std::unique_ptr<MoviePlayer>)> ready)
{
    // The token the caller holds: the player is handed over only while it is held.
    auto token = std::make_shared<std::function<void(std::unique_ptr<MoviePlayer>)>>(std::move(ready));
    std::weak_ptr<std::function<void(std::unique_ptr<MoviePlayer>)>> weak = token;
    std::thread([weak, path, read, work = Foundation::RealWork::begin()] {
        pthread_setname_np(pthread_self(), "film-player");
        auto loaded = GstMoviePlayer::load(path, read);
        RunLoop::main().performOnMain([weak, path, loaded, work] {
            auto held = weak.lock();
            if (!held || !*held)
                return;
            auto player = loaded ? GstMoviePlayer::adopt(path, loaded) : nullptr;
            auto told = std::exchange(*held, nullptr);
            told(std::move(player));
        });
    }).detach();
    return token;
}

std::unique_ptr<AudioRecorder> GStreamerBackend::makeAudioRecorder(std::string const& path, RecordingSettings const& settings)
{
    return std::make_unique<GstAudioRecorder>(path, settings);
}

std::optional<MediaInfo> GStreamerBackend::info(std::string const& path)
{
    return discover(*m_discoverer, path);
}

FilmProbeResult GStreamerBackend::probeFilm(std::string const& path)
{
    bool undecodable = false;
    auto info = discover(*m_discoverer, path, &undecodable);
    if (info && !info->hasVideo) {
        // A picture the discoverer did not wait for: a film all the same, as long as the container
        // says, or one whose picture cannot be read here.
        if (auto picture = headerPicture(path)) {
            if (!picture->decodable)
                return { FilmProbeResult::Outcome::NotRead, {} };
            info->hasVideo = true;
            info->width = picture->width;
            info->height = picture->height;
            info->headerMend = filmHeaderMend(path);
        }
    }
    if (info)
        return { FilmProbeResult::Outcome::Read, *info };
    return { undecodable ? FilmProbeResult::Outcome::NotRead : FilmProbeResult::Outcome::NothingFound, {} };
}

std::shared_ptr<MovieCutProcess> GStreamerBackend::startMovieCut(MovieCutRequest const& request, std::function<void(double)> progress,
    std::function<void(MovieCutOutcome)> end)
{
    return MovieCutProcess::cut(request, std::move(progress), std::move(end));
}

std::shared_ptr<void> GStreamerBackend::startFilmProbe(std::string const& path, std::function<void(FilmProbeResult)> end)
{
    if (auto process = MovieCutProcess::probe(path, end))
        return process;
    // A film is read in a process of its own or not at all: without the program that serves it, the
    // film could not be read here, told from the run loop like any answer.
    Foundation::Log::message("a film cannot be read: no program to read it apart is set");
    auto token = std::make_shared<std::function<void(FilmProbeResult)>>(std::move(end));
    std::weak_ptr<std::function<void(FilmProbeResult)>> weak = token;
    RunLoop::main().performLater([weak] {
        if (auto held = weak.lock(); held && *held)
            std::exchange(*held, nullptr)({ FilmProbeResult::Outcome::NotRead, {} });
    });
    return token;
}

std::shared_ptr<VideoFrame const> GStreamerBackend::movieFrame(std::string const& path, double seconds, int maximumSide, std::atomic<bool> const& cancelled)
{
    if (!(seconds >= 0))
        return nullptr;
    return fittedFrame(grabFrame(path, seconds, cancelled), maximumSide);
}

std::shared_ptr<VideoFrame const> GStreamerBackend::mendedMovieFrame(std::string const& path, double seconds, int maximumSide,
    std::atomic<bool> const& cancelled, HeaderMend const& mend)
{
    if (!(seconds >= 0))
        return nullptr;
    return fittedFrame(grabFrame(path, seconds, cancelled, mend), maximumSide);
}

std::shared_ptr<MovieCutProcess> GStreamerBackend::startMoviePictures()
{
    return MovieCutProcess::pictures();
}

void GStreamerBackend::readMended(GstElement* fileSource, HeaderMend const& mend)
{
    GstPad* pad = fileSource ? gst_element_get_static_pad(fileSource, "src") : nullptr;
    if (!pad)
        return;
    // Whether the demuxer pulls the file or has it pushed, each buffer passes here.
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_PUSH | GST_PAD_PROBE_TYPE_PULL), mendRead,
        new HeaderMend(mend), [](gpointer data) { delete static_cast<HeaderMend*>(data); });
    gst_object_unref(pad);
}

void GStreamerBackend::loadFilmPictureParts()
{
    if (!startGStreamer())
        return;
    auto load = [](GstPluginFeature* feature) {
        if (GstPluginFeature* loaded = gst_plugin_feature_load(feature))
            gst_object_unref(loaded);
    };
    for (char const* name : { "filesrc", "qtdemux", "decodebin", "videoconvert", "appsink" }) {
        if (GstElementFactory* factory = gst_element_factory_find(name)) {
            load(GST_PLUGIN_FEATURE(factory));
            gst_object_unref(factory);
        }
    }
    // The decoder the decoders' choice takes first for each kind: the highest rank that takes it.
    GList* decoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO, GST_RANK_MARGINAL);
    decoders = g_list_sort(decoders, gst_plugin_feature_rank_compare_func);
    for (char const* kind : { "video/x-h264", "video/x-h265" }) {
        GstCaps* caps = gst_caps_from_string(kind);
        GList* taking = gst_element_factory_list_filter(decoders, caps, GST_PAD_SINK, FALSE);
        if (taking) {
            load(GST_PLUGIN_FEATURE(taking->data));
            // Made and opened once, so the first film does not pay the decoder's own setup.
            if (GstElement* decoder = gst_element_factory_create(GST_ELEMENT_FACTORY(taking->data), nullptr)) {
                gst_object_ref_sink(decoder);
                gst_element_set_state(decoder, GST_STATE_READY);
                gst_element_set_state(decoder, GST_STATE_NULL);
                gst_object_unref(decoder);
            }
        }
        gst_plugin_feature_list_free(taking);
        gst_caps_unref(caps);
    }
    gst_plugin_feature_list_free(decoders);
    // A small film's picture, made as each film's is: the demuxer's, the decoder's and the
    // converter's first setup is paid here, before a film waits for it. The film is read from memory
    // held by a descriptor of this process alone.
    int held = ::memfd_create("warm-film", MFD_CLOEXEC);
    if (held < 0)
        return;
    auto film = warmFilm();
    bool written = ::write(held, film.data(), film.size()) == ssize_t(film.size());
    std::atomic<bool> going { false };
    if (written)
        grabFrameAt("/proc/self/fd/" + std::to_string(held), 0, going);
    ::close(held);
}

}
