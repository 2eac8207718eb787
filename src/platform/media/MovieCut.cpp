#include "MovieCut.h"

#include "FilmHeader.h"
#include "GStreamerBackend.h"

#include <gst/gst.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace Media {

namespace {

// A start this close to a key frame is cut there, so its streams can be copied; the difference is
// below what an eye tells from a frame or two.
constexpr GstClockTime KeyFrameTolerance = GST_SECOND / 20;
// How often the worker looks at the cancel flag while it waits for the pipeline.
constexpr GstClockTime CancelPoll = GST_SECOND / 10;

GstClockTime nanoseconds(double seconds)
{
    return GstClockTime(std::llround(std::max(0.0, seconds) * double(GST_SECOND)));
}

bool isKind(GstCaps* caps, char const* prefix)
{
    if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps))
        return false;
    char const* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    return name && g_str_has_prefix(name, prefix);
}

GstCaps* currentCaps(GstPad* pad)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    return caps ? caps : gst_pad_query_caps(pad, nullptr);
}

// Whether the MP4 muxer takes the stream as it is, by its request pad's template.
bool muxerTakes(GstCaps* caps, char const* templateName)
{
    GstElementFactory* factory = gst_element_factory_find("mp4mux");
    if (!factory || !caps)
        return false;
    bool takes = false;
    for (GList const* item = gst_element_factory_get_static_pad_templates(factory); item; item = item->next) {
        auto const* pad = static_cast<GstStaticPadTemplate const*>(item->data);
        if (g_strcmp0(pad->name_template, templateName) != 0)
            continue;
        GstCaps* accepted = gst_static_pad_template_get_caps(const_cast<GstStaticPadTemplate*>(pad));
        takes = gst_caps_can_intersect(caps, accepted);
        gst_caps_unref(accepted);
    }
    gst_object_unref(factory);
    return takes;
}

GstElement* make(char const* factory)
{
    return gst_element_factory_make(factory, nullptr);
}

// The running time of a buffer's time in the segment its pad last announced; none before it.
GstClockTime runningTime(GstSegment const& segment, GstClockTime time)
{
    if (!GST_CLOCK_TIME_IS_VALID(time) || segment.format != GST_FORMAT_TIME)
        return GST_CLOCK_TIME_NONE;
    return gst_segment_to_running_time(&segment, GST_FORMAT_TIME, time);
}

enum class RunEnd { Finished, Failed, NotWritten, DiskFull, Cancelled, Stopped };

// Streams the demuxer or the decoders find are taken on the thread that runs the pipeline, never on
// the streaming thread that finds them: that one may add elements while the pipeline is taken down,
// and a bin whose elements change under its state change can lose track of them. A pad found waits,
// blocked, until that thread has taken it (given it its branch, or none), and the pads found together
// are let go together, once the element has found them all ("no-more-pads"): a stream let go alone
// would reach the muxer first, and the muxer takes no new stream once it has begun. Pads found after
// that are let go as soon as they are taken. Once the pipeline is to end, found pads are let go at
// once and pads found later are not held, so no streaming thread waits on a pad while it stops.
class PadFinder {
public:
    explicit PadFinder(GstElement* pipeline)
        : m_pipeline(pipeline)
    {
    }

    ~PadFinder() { releaseHeld(); }

    // Must outlive the pipeline's streaming threads: until its state is NULL.
    void watch(GstElement* element)
    {
        g_signal_connect(element, "pad-added", G_CALLBACK(padAdded), this);
        g_signal_connect(element, "no-more-pads", G_CALLBACK(noMorePads), this);
    }

    // The pad a message tells of, else null.
    static GstPad* padOf(GstMessage* message)
    {
        GstStructure const* found = gst_message_get_structure(message);
        if (!found || !gst_structure_has_name(found, Name))
            return nullptr;
        GValue const* value = gst_structure_get_value(found, "pad");
        return value ? GST_PAD(g_value_get_object(value)) : nullptr;
    }

    // Whether the message says that every pad of the first group has been found.
    static bool isComplete(GstMessage* message)
    {
        GstStructure const* found = gst_message_get_structure(message);
        return found && gst_structure_has_name(found, CompleteName);
    }

    // A pad taken on the pipeline's thread: held with the others found so far until all are found,
    // let go at once after that. Takes the message over.
    void taken(GstMessage* message)
    {
        if (m_complete) {
            release(message);
            return;
        }
        m_held.push_back(message);
    }

    // Every pad has been found: the ones held go on together.
    void complete()
    {
        m_complete = true;
        releaseHeld();
    }

    // Before the pipeline is stopped: the pads found and not let go are let go.
    void close(GstBus* bus)
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        releaseHeld();
        while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_APPLICATION)) {
            if (padOf(message))
                release(message);
            else
                gst_message_unref(message);
        }
    }

    // Lets a found pad's data go on: to its branch, or refused as not linked when it has none.
    // Takes the message over.
    static void release(GstMessage* message)
    {
        gulong block = 0;
        if (GstPad* pad = padOf(message);
            pad && gst_structure_get(gst_message_get_structure(message), "block", G_TYPE_ULONG, &block, nullptr) && block)
            gst_pad_remove_probe(pad, block);
        gst_message_unref(message);
    }

private:
    static constexpr char const* Name = "zelvo-pad-found";
    static constexpr char const* CompleteName = "zelvo-pads-complete";

    void releaseHeld()
    {
        for (GstMessage* message : m_held)
            release(message);
        m_held.clear();
    }

    static void padAdded(GstElement*, GstPad* pad, gpointer data)
    {
        auto& finder = *static_cast<PadFinder*>(data);
        std::lock_guard lock(finder.m_mutex);
        if (finder.m_closing)
            return;
        gulong block = gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM,
            [](GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_OK; }, nullptr, nullptr);
        GstStructure* found = gst_structure_new(Name, "pad", GST_TYPE_PAD, pad, "block", G_TYPE_ULONG, block, nullptr);
        gst_element_post_message(finder.m_pipeline, gst_message_new_application(GST_OBJECT(finder.m_pipeline), found));
    }

    static void noMorePads(GstElement*, gpointer data)
    {
        auto& finder = *static_cast<PadFinder*>(data);
        std::lock_guard lock(finder.m_mutex);
        if (finder.m_closing)
            return;
        gst_element_post_message(finder.m_pipeline,
            gst_message_new_application(GST_OBJECT(finder.m_pipeline), gst_structure_new_empty(CompleteName)));
    }

    GstElement* m_pipeline;
    std::mutex m_mutex;
    bool m_closing { false };
    // Owned by the pipeline's thread.
    bool m_complete { false };
    std::vector<GstMessage*> m_held;
};

// Takes a stream the pipeline found on the pipeline's own thread: false stops the run as failed.
using TakePad = std::function<bool(GstPad*)>;

// Plays a pipeline on the calling thread until its end, an error, its own stop (an application
// message) or the caller's cancellation, and takes it down. Streams found on the way are handed to
// `take` here, on this thread.
RunEnd runToEnd(GstElement* pipeline, PadFinder& finder, GstElement* fileSink, std::atomic<bool> const& cancelled, TakePad const& take)
{
    RunEnd end = RunEnd::Failed;
    GstBus* bus = gst_element_get_bus(pipeline);
    // A sink that cannot open its file fails the start itself; its error is on the bus all the same.
    bool started = gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    for (;;) {
        if (cancelled) {
            end = RunEnd::Cancelled;
            break;
        }
        GstMessage* message = gst_bus_timed_pop_filtered(bus, started ? CancelPoll : 0,
            GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_APPLICATION));
        if (!message) {
            if (started)
                continue;
            break;
        }
        auto type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_APPLICATION && PadFinder::isComplete(message)) {
            gst_message_unref(message);
            finder.complete();
            continue;
        }
        if (GstPad* pad = type == GST_MESSAGE_APPLICATION ? PadFinder::padOf(message) : nullptr) {
            if (take(pad)) {
                finder.taken(message);
                continue;
            }
            PadFinder::release(message);
            end = RunEnd::Failed;
            break;
        }
        if (type == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            bool writing = fileSink && GST_MESSAGE_SRC(message) == GST_OBJECT(fileSink) && error && error->domain == GST_RESOURCE_ERROR;
            bool full = writing && error->code == GST_RESOURCE_ERROR_NO_SPACE_LEFT;
            end = full ? RunEnd::DiskFull : writing ? RunEnd::NotWritten : RunEnd::Failed;
            if (error)
                g_error_free(error);
        } else {
            end = type == GST_MESSAGE_EOS && started ? RunEnd::Finished : RunEnd::Stopped;
        }
        gst_message_unref(message);
        break;
    }
    finder.close(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    return end;
}

// What a look at the film's first streams tells before a cut: whether the MP4 demuxer reads it,
// its streams' kinds, whether the muxer takes them as they are, and the key frame where a copy
// would start.
struct Survey {
    bool demuxed { false };
    bool hasVideo { false };
    bool hasAudio { false };
    bool videoMuxable { false };
    bool audioMuxable { false };
    std::optional<GstClockTime> keyFrame;
};

struct SurveyState {
    GstElement* pipeline { nullptr };
    GstClockTime start { 0 };
    std::mutex mutex;
    Survey survey;
    GstSegment segment;
    bool videoTaken { false };
    bool audioTaken { false };
    bool stopped { false };
};

GstPadProbeReturn surveyVideo(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto& state = *static_cast<SurveyState*>(data);
    if (auto* event = GST_PAD_PROBE_INFO_EVENT(info); event && (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM)) {
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            GstSegment const* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            std::lock_guard lock(state.mutex);
            gst_segment_copy_into(segment, &state.segment);
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    std::lock_guard lock(state.mutex);
    if (state.stopped)
        return GST_PAD_PROBE_DROP;
    GstClockTime at = runningTime(state.segment, GST_BUFFER_PTS(buffer));
    if (!GST_CLOCK_TIME_IS_VALID(at))
        return GST_PAD_PROBE_DROP;
    bool key = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    GstClockTime distance = at > state.start ? at - state.start : state.start - at;
    if (key && distance <= KeyFrameTolerance && !state.survey.keyFrame)
        state.survey.keyFrame = at;
    if (at > state.start + KeyFrameTolerance) {
        state.stopped = true;
        gst_element_post_message(state.pipeline, gst_message_new_application(GST_OBJECT(state.pipeline), gst_structure_new_empty("surveyed")));
    }
    return GST_PAD_PROBE_DROP;
}

// On the pipeline's thread.
bool takeSurveyed(SurveyState& state, GstPad* pad)
{
    GstCaps* caps = currentCaps(pad);
    bool video = isKind(caps, "video/");
    bool audio = isKind(caps, "audio/");
    std::unique_lock lock(state.mutex);
    bool take = (video && !state.videoTaken) || (audio && !state.audioTaken);
    if (video && take) {
        state.videoTaken = true;
        state.survey.hasVideo = true;
        state.survey.videoMuxable = muxerTakes(caps, "video_%u");
    } else if (audio && take) {
        state.audioTaken = true;
        state.survey.hasAudio = true;
        state.survey.audioMuxable = muxerTakes(caps, "audio_%u");
    }
    lock.unlock();
    if (caps)
        gst_caps_unref(caps);
    if (!take)
        return true;
    GstElement* sink = make("fakesink");
    if (!sink)
        return false;
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(state.pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    if (video)
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), surveyVideo, &state, nullptr);
    return true;
}

Survey survey(std::string const& source, GstClockTime start, std::atomic<bool> const& cancelled, std::optional<HeaderMend> const& mend)
{
    SurveyState state;
    state.start = start;
    gst_segment_init(&state.segment, GST_FORMAT_UNDEFINED);
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* file = make("filesrc");
    GstElement* demux = make("qtdemux");
    if (!file || !demux) {
        for (GstElement* element : { file, demux })
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        gst_object_unref(pipeline);
        return {};
    }
    state.pipeline = pipeline;
    g_object_set(file, "location", source.c_str(), nullptr);
    if (mend)
        GStreamerBackend::readMended(file, *mend);
    gst_bin_add_many(GST_BIN(pipeline), file, demux, nullptr);
    gst_element_link(file, demux);
    PadFinder finder(pipeline);
    finder.watch(demux);
    RunEnd end = runToEnd(pipeline, finder, nullptr, cancelled, [&state](GstPad* pad) { return takeSurveyed(state, pad); });
    gst_object_unref(pipeline);
    std::lock_guard lock(state.mutex);
    Survey result = state.survey;
    // A film that ends before the start still said what it holds; an unreadable one said nothing.
    result.demuxed = (end == RunEnd::Stopped || end == RunEnd::Finished) && (result.hasVideo || result.hasAudio);
    return result;
}

// One stream of the cut: which part of it passes, and how its times are moved so that the kept
// part starts at 0.
struct Branch {
    struct Job* job { nullptr };
    bool video { false };
    // Copied streams are cut by decode order at the end, so no kept frame loses a frame it refers to.
    bool copied { false };
    GstSegment segment;
    bool ended { false };
    GstPad* downstream { nullptr };
};

struct Job {
    GstElement* pipeline { nullptr };
    GstElement* mux { nullptr };
    GstElement* fileSink { nullptr };
    GstClockTime start { 0 };
    GstClockTime end { 0 };
    bool copy { false };
    MovieCutProgress const* progress { nullptr };
    std::mutex mutex;
    std::vector<std::unique_ptr<Branch>> branches;
    bool videoTaken { false };
    bool audioTaken { false };
    // A stream the cut needs but cannot take (no encoder, the muxer refused it).
    bool missingEncoder { false };
    bool broken { false };
    // Whether a stream has let anything through, and how many streams have had their end.
    bool kept { false };
    size_t ended { 0 };
    // An element has reported an error: the run is about to stop. Set on the thread that reports it,
    // before that element goes on (a demuxer ends its streams right after its error).
    std::atomic<bool> failing { false };
    int reported { -1 };
};

constexpr char const* NothingKept = "zelvo-nothing-kept";

// A stream's branch has had its end, on its streaming thread: whether that end may go on to the
// muxer. A part in which no stream let anything through holds nothing: the muxer is never told to
// finish it (it would write a film of nothing, and build its header from caps it never had), and the
// run stops as failed instead.
bool endBranch(Branch& branch)
{
    auto& job = *branch.job;
    branch.ended = true;
    // Once an error stops the run, the muxer is not told to finish a film that is thrown away: it would
    // be writing its header while it is taken down, from caps its stopped output no longer has.
    if (job.failing)
        return false;
    std::lock_guard lock(job.mutex);
    ++job.ended;
    if (job.kept || job.ended < job.branches.size())
        return true;
    gst_element_post_message(job.pipeline, gst_message_new_application(GST_OBJECT(job.pipeline), gst_structure_new_empty(NothingKept)));
    return false;
}

void report(Job& job, GstClockTime at)
{
    if (!job.progress || !*job.progress || job.end <= job.start)
        return;
    double done = std::clamp(double(at - std::min(at, job.start)) / double(job.end - job.start), 0.0, 1.0);
    int percent = int(done * 100);
    if (percent <= job.reported)
        return;
    job.reported = percent;
    (*job.progress)(done);
}

GstPadProbeReturn cutProbe(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto& branch = *static_cast<Branch*>(data);
    auto& job = *branch.job;
    if (auto* event = GST_PAD_PROBE_INFO_EVENT(info); event && (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM)) {
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            GstSegment const* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            gst_segment_copy_into(segment, &branch.segment);
            // The kept part begins at running time 0.
            GstSegment moved;
            gst_segment_copy_into(segment, &moved);
            gst_segment_offset_running_time(&moved, GST_FORMAT_TIME, -gint64(job.start));
            GstEvent* replaced = gst_event_new_segment(&moved);
            gst_event_set_seqnum(replaced, gst_event_get_seqnum(event));
            gst_event_unref(event);
            GST_PAD_PROBE_INFO_DATA(info) = replaced;
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
            // A branch that has had its end already passes no second one.
            if (branch.ended || !endBranch(branch))
                return GST_PAD_PROBE_DROP;
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_GAP) {
            // A gap is a stream's word that it has nothing until a time: past the kept part it ends the
            // branch as a later buffer does, and outside its segment or after the end it says nothing.
            // A film may claim hours of silence in gaps of a few seconds, and the encoder keeps each
            // gap it is given in a list it walks for the next, so every one passed on costs more.
            if (branch.ended)
                return GST_PAD_PROBE_DROP;
            GstClockTime time = GST_CLOCK_TIME_NONE;
            gst_event_parse_gap(event, &time, nullptr);
            GstClockTime at = runningTime(branch.segment, time);
            if (!GST_CLOCK_TIME_IS_VALID(at))
                return GST_PAD_PROBE_DROP;
            if (at >= job.end) {
                if (endBranch(branch))
                    gst_pad_send_event(branch.downstream, gst_event_new_eos());
                return GST_PAD_PROBE_DROP;
            }
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    if (branch.ended)
        return GST_PAD_PROBE_DROP;
    GstClockTime at = runningTime(branch.segment, GST_BUFFER_PTS(buffer));
    if (!GST_CLOCK_TIME_IS_VALID(at))
        return GST_PAD_PROBE_DROP;
    GstClockTime order = at;
    if (branch.copied && GST_BUFFER_DTS_IS_VALID(buffer)) {
        GstClockTime decoded = runningTime(branch.segment, GST_BUFFER_DTS(buffer));
        if (GST_CLOCK_TIME_IS_VALID(decoded))
            order = decoded;
    }
    if (order >= job.end) {
        // Its end goes on at once, so the muxer finishes without waiting for the rest of the film.
        if (endBranch(branch))
            gst_pad_send_event(branch.downstream, gst_event_new_eos());
        return GST_PAD_PROBE_DROP;
    }
    if (at < job.start) {
        // A decoded picture that is on screen at the start is kept from the start.
        GstClockTime duration = GST_BUFFER_DURATION(buffer);
        if (branch.copied || !branch.video || !GST_CLOCK_TIME_IS_VALID(duration) || at + duration <= job.start)
            return GST_PAD_PROBE_DROP;
        buffer = gst_buffer_make_writable(buffer);
        GstClockTime shift = job.start - at;
        GST_BUFFER_PTS(buffer) += shift;
        GST_BUFFER_DURATION(buffer) = duration - shift;
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }
    std::lock_guard lock(job.mutex);
    job.kept = true;
    if (branch.video || job.branches.size() == 1 || !job.videoTaken)
        report(job, at);
    return GST_PAD_PROBE_OK;
}

// The encoder is handed 8-bit 4:2:0 pictures whatever the decoder gives: the format every player
// takes, and x264's most travelled path (its 10-bit and 4:4:4 ones are not). 4:2:0 needs even sides.
GstCaps* encodedPictureCaps(GstPad* pad)
{
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr);
    GstCaps* given = currentCaps(pad);
    int width = 0, height = 0;
    if (given && !gst_caps_is_empty(given) && !gst_caps_is_any(given)) {
        GstStructure const* structure = gst_caps_get_structure(given, 0);
        if (gst_structure_get_int(structure, "width", &width) && gst_structure_get_int(structure, "height", &height) && width >= 2 && height >= 2)
            gst_caps_set_simple(caps, "width", G_TYPE_INT, width & ~1, "height", G_TYPE_INT, height & ~1, nullptr);
    }
    if (given)
        gst_caps_unref(given);
    return caps;
}

// queue ! <chain...> ! queue ! mux, the last queue unbounded: what waits there is compressed, and a
// bounded one could hold one stream back while the muxer waits for it. On the pipeline's thread.
bool addBranch(Job& job, GstPad* pad, bool video, std::vector<char const*> const& chain)
{
    std::vector<GstElement*> elements;
    elements.push_back(make("queue"));
    for (char const* factory : chain)
        elements.push_back(make(factory));
    elements.push_back(make("queue"));
    bool made = true;
    for (GstElement* element : elements)
        made = made && element;
    if (!made) {
        for (GstElement* element : elements)
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        std::lock_guard lock(job.mutex);
        job.missingEncoder = true;
        return false;
    }
    g_object_set(elements.back(), "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    for (GstElement* element : elements) {
        if (g_strcmp0(G_OBJECT_TYPE_NAME(element), "GstX264Enc") == 0) {
            gst_util_set_object_arg(G_OBJECT(element), "speed-preset", "veryfast");
            gst_util_set_object_arg(G_OBJECT(element), "pass", "qual");
            g_object_set(element, "quantizer", 20u, nullptr);
        } else if (g_strcmp0(G_OBJECT_TYPE_NAME(element), "GstCapsFilter") == 0) {
            GstCaps* caps = encodedPictureCaps(pad);
            g_object_set(element, "caps", caps, nullptr);
            gst_caps_unref(caps);
        }
    }
    for (GstElement* element : elements)
        gst_bin_add(GST_BIN(job.pipeline), element);
    bool linked = true;
    for (size_t i = 1; i < elements.size(); ++i)
        linked = linked && gst_element_link(elements[i - 1], elements[i]);
    GstPad* muxPad = gst_element_request_pad_simple(job.mux, video ? "video_%u" : "audio_%u");
    GstPad* tail = gst_element_get_static_pad(elements.back(), "src");
    linked = linked && muxPad && gst_pad_link(tail, muxPad) == GST_PAD_LINK_OK;
    gst_object_unref(tail);
    if (muxPad)
        gst_object_unref(muxPad);
    for (GstElement* element : elements)
        gst_element_sync_state_with_parent(element);
    GstPad* head = gst_element_get_static_pad(elements.front(), "sink");
    linked = linked && gst_pad_link(pad, head) == GST_PAD_LINK_OK;
    if (!linked) {
        gst_object_unref(head);
        std::lock_guard lock(job.mutex);
        job.broken = true;
        return false;
    }
    auto branch = std::make_unique<Branch>();
    branch->job = &job;
    branch->video = video;
    branch->copied = job.copy;
    branch->downstream = head;
    gst_segment_init(&branch->segment, GST_FORMAT_UNDEFINED);
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), cutProbe, branch.get(), nullptr);
    std::lock_guard lock(job.mutex);
    job.branches.push_back(std::move(branch));
    return true;
}

// On the pipeline's thread.
bool takeForCut(Job& job, GstPad* pad)
{
    GstCaps* caps = currentCaps(pad);
    bool video = isKind(caps, "video/");
    bool audio = isKind(caps, "audio/");
    if (caps)
        gst_caps_unref(caps);
    {
        std::lock_guard lock(job.mutex);
        // The first picture and the first sound; further streams (a commentary, a time code) stay out.
        if ((video && job.videoTaken) || (audio && job.audioTaken) || (!video && !audio))
            return true;
        (video ? job.videoTaken : job.audioTaken) = true;
    }
    if (job.copy)
        return addBranch(job, pad, video, {});
    if (video)
        return addBranch(job, pad, true, { "videoconvert", "videoscale", "capsfilter", "x264enc" });
    return addBranch(job, pad, false, { "audioconvert", "audioresample", "avenc_aac" });
}

RunEnd runCut(MovieCutRequest const& request, std::string const& partial, bool copy, GstClockTime start, MovieCutProgress const& progress,
    std::atomic<bool> const& cancelled, std::optional<HeaderMend> const& mend, bool& missingEncoder)
{
    Job job;
    job.start = start;
    job.end = nanoseconds(request.end);
    job.copy = copy;
    job.progress = &progress;
    job.pipeline = gst_pipeline_new(nullptr);
    GstElement* file = make("filesrc");
    GstElement* demux = make(copy ? "qtdemux" : "decodebin");
    job.mux = make("mp4mux");
    job.fileSink = make("filesink");
    if (!file || !demux || !job.mux || !job.fileSink) {
        for (GstElement* element : { file, demux, job.mux, job.fileSink })
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        gst_object_unref(job.pipeline);
        missingEncoder = !job.mux;
        return RunEnd::Failed;
    }
    g_object_set(file, "location", request.source.c_str(), nullptr);
    if (mend)
        GStreamerBackend::readMended(file, *mend);
    g_object_set(job.fileSink, "location", partial.c_str(), nullptr);
    gst_bin_add_many(GST_BIN(job.pipeline), file, demux, job.mux, job.fileSink, nullptr);
    gst_element_link(file, demux);
    gst_element_link(job.mux, job.fileSink);
    PadFinder finder(job.pipeline);
    finder.watch(demux);
    GstBus* bus = gst_element_get_bus(job.pipeline);
    gst_bus_set_sync_handler(bus, [](GstBus*, GstMessage* message, gpointer data) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            static_cast<Job*>(data)->failing = true;
        return GST_BUS_PASS;
    }, &job, nullptr);
    RunEnd end = runToEnd(job.pipeline, finder, job.fileSink, cancelled, [&job](GstPad* pad) { return takeForCut(job, pad); });
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    {
        std::lock_guard lock(job.mutex);
        missingEncoder = job.missingEncoder;
        if (end == RunEnd::Finished && (job.broken || job.missingEncoder || !job.videoTaken))
            end = RunEnd::Failed;
    }
    for (auto const& branch : job.branches)
        gst_object_unref(branch->downstream);
    gst_object_unref(job.pipeline);
    return end;
}

}

MovieCutOutcome cutMovieWithGStreamer(MovieCutRequest const& request, MovieCutProgress const& progress, std::atomic<bool> const& cancelled)
{
    MovieCutOutcome outcome;
    std::error_code error;
    if (!GStreamerBackend::isAvailable() || !std::filesystem::is_regular_file(request.source, error) || !std::isfinite(request.start)
        || !std::isfinite(request.end) || request.end <= request.start) {
        outcome.failure = MovieCutFailure::Unreadable;
        return outcome;
    }
    std::string partial = request.destination + ".partial";
    auto finish = [&](RunEnd& end, bool copied) {
        std::error_code ignored;
        if (end == RunEnd::Finished && std::filesystem::file_size(partial, ignored) > 0) {
            std::filesystem::rename(partial, request.destination, ignored);
            if (!ignored) {
                outcome.copied = copied;
                return true;
            }
            end = RunEnd::NotWritten;
        }
        std::filesystem::remove(partial, ignored);
        return false;
    };
    auto failure = [&](RunEnd end, bool missingEncoder) {
        switch (end) {
        case RunEnd::Cancelled:
            return MovieCutFailure::Cancelled;
        case RunEnd::NotWritten:
            return MovieCutFailure::NotWritten;
        case RunEnd::DiskFull:
            return MovieCutFailure::DiskFull;
        default:
            return missingEncoder ? MovieCutFailure::NoEncoder : MovieCutFailure::Unreadable;
        }
    };

    GstClockTime start = nanoseconds(request.start);
    Survey found = survey(request.source, start, cancelled, std::nullopt);
    // A film whose picture the demuxer skipped as a preview is read again with its header mended, so
    // the part keeps its picture; every other film is read as it is.
    std::optional<HeaderMend> mend;
    if (!found.hasVideo && !cancelled) {
        mend = filmHeaderMend(request.source);
        if (mend)
            found = survey(request.source, start, cancelled, mend);
    }
    if (cancelled) {
        outcome.failure = MovieCutFailure::Cancelled;
        return outcome;
    }
    // Every film offered here is an ISO media file: one the demuxer cannot read is not tried through
    // the decoders' automatic choice, which can lose a demuxer's error and wait for ever.
    if (!found.demuxed || !found.hasVideo) {
        outcome.failure = MovieCutFailure::Unreadable;
        return outcome;
    }
    bool missingEncoder = false;
    if (found.videoMuxable && (!found.hasAudio || found.audioMuxable) && (start == 0 || found.keyFrame)) {
        RunEnd end = runCut(request, partial, true, start == 0 ? 0 : *found.keyFrame, progress, cancelled, mend, missingEncoder);
        if (finish(end, true))
            return outcome;
        if (end == RunEnd::Cancelled || end == RunEnd::NotWritten || end == RunEnd::DiskFull) {
            outcome.failure = failure(end, false);
            return outcome;
        }
    }
    RunEnd end = runCut(request, partial, false, start, progress, cancelled, mend, missingEncoder);
    if (finish(end, false))
        return outcome;
    outcome.failure = failure(end, missingEncoder);
    return outcome;
}

}
