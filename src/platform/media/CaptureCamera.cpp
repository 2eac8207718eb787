/*
 * Takes photos and records films by building a short GStreamer pipeline for each job: source,
 * videoconvert, then an encoder and a sink. takePhoto() builds, runs and releases its pipeline
 * within one call, while startRecording() leaves its pipeline running in m_recording until
 * stopRecording() or the destructor ends it. That pointer is also the busy flag, so a photo or
 * second film is refused during a recording. Device discovery uses plain V4L2 calls and needs no
 * GStreamer.
 */
#include "CaptureCamera.h"

#include "GStreamerBackend.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Media {

namespace {

// Waiting for the camera's pictures is bounded, so a device that delivers nothing cannot hang the
// screen; no picture is then a failure, never an older picture.
constexpr GstClockTime FrameTimeout = 3 * GST_SECOND;

bool canCapture(std::string const& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // Opened without blocking, and only to query it; the descriptor is closed before the answer is
    // examined.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability capability {};
    bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
    ::close(fd);
    if (!ok)
        return false;
    // `capabilities` covers the whole physical device, `device_caps` just this node. A webcam's
    // metadata node may therefore list video capture in the first but not in the second, and must
    // not be taken for a camera.
    uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

void stopAndRelease(GstElement* pipeline)
{
    // GStreamer requires an element to be in the NULL state before its last reference goes; this
    // also stops the streaming threads and closes the device or file.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

// source ! videoconvert ! <rest...>, every element made by its factory name.
GstElement* pipelineWith(GstElement* source, std::vector<GstElement*> const& rest)
{
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    bool complete = source && convert;
    for (auto* element : rest)
        complete = complete && element;
    // A null element means its factory was not found. The elements are not in the pipeline yet, so
    // each one that was made is released by hand; the caller gives up its elements whether this
    // succeeds or fails.
    if (!complete) {
        for (auto* element : rest) {
            if (element)
                gst_object_unref(element);
        }
        if (source)
            gst_object_unref(source);
        if (convert)
            gst_object_unref(convert);
        gst_object_unref(pipeline);
        return nullptr;
    }
    // The bin takes ownership of what is added, so from here releasing the pipeline releases its
    // elements too.
    gst_bin_add_many(GST_BIN(pipeline), source, convert, nullptr);
    GstElement* previous = convert;
    bool linked = gst_element_link(source, convert);
    // Goes on adding after a failed link, so that every element belongs to the pipeline when it is
    // released below.
    for (auto* element : rest) {
        gst_bin_add(GST_BIN(pipeline), element);
        linked = linked && gst_element_link(previous, element);
        previous = element;
    }
    if (!linked) {
        gst_object_unref(pipeline);
        return nullptr;
    }
    return pipeline;
}

}

std::vector<std::string> CaptureCamera::captureDevices()
{
    std::vector<std::string> devices;
    for (int i = 0; i < 64; ++i) {
        std::string path = "/dev/video" + std::to_string(i);
        if (canCapture(path))
            devices.push_back(path);
    }
    return devices;
}

std::shared_ptr<CaptureCamera> CaptureCamera::firstDevice()
{
    // The devices first: most computers have none, and then GStreamer is not started for nothing.
    auto devices = captureDevices();
    if (devices.empty() || !GStreamerBackend::isAvailable() || !GStreamerBackend::hasElement("v4l2src"))
        return nullptr;
    // The first 10 frames are warm-up, so a photo is normally the 11th.
    return std::make_shared<CaptureCamera>("v4l2src", Properties { { "device", devices.front() } }, 10);
}

CaptureCamera::CaptureCamera(std::string sourceFactory, Properties properties, int warmUpFrames)
    : m_sourceFactory(std::move(sourceFactory))
    , m_properties(std::move(properties))
    , m_warmUpFrames(warmUpFrames)
{
}

CaptureCamera::~CaptureCamera()
{
    // Ends the film properly so the muxer can write its index; destruction can therefore block as
    // stopRecording() does.
    if (m_recording)
        stopRecording();
}

void* CaptureCamera::makeSource() const
{
    if (!GStreamerBackend::isAvailable())
        return nullptr;
    GstElement* source = gst_element_factory_make(m_sourceFactory.c_str(), nullptr);
    if (!source)
        return nullptr;
    // Values are given as text and parsed into each property's own type, so numbers and enums work
    // as well as strings.
    for (auto const& [name, value] : m_properties)
        gst_util_set_object_arg(G_OBJECT(source), name.c_str(), value.c_str());
    return source;
}

bool CaptureCamera::canTakePhotos() const
{
    return GStreamerBackend::isAvailable() && GStreamerBackend::hasElement(m_sourceFactory.c_str()) && GStreamerBackend::hasElement("jpegenc")
        && GStreamerBackend::hasElement("appsink");
}

bool CaptureCamera::canRecordMovies() const
{
    return GStreamerBackend::isAvailable() && GStreamerBackend::hasElement(m_sourceFactory.c_str()) && GStreamerBackend::hasElement("x264enc")
        && GStreamerBackend::hasElement("mp4mux");
}

std::optional<Foundation::Data> CaptureCamera::takePhoto()
{
    if (m_recording || !canTakePhotos())
        return std::nullopt;
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    // Without sync, frames are handed over as they arrive instead of being held to the clock. At
    // most two wait in the sink, which then holds back the pipeline until one is pulled.
    if (sink)
        g_object_set(sink, "sync", FALSE, "max-buffers", 2, "emit-signals", FALSE, nullptr);
    GstElement* pipeline = pipelineWith(static_cast<GstElement*>(makeSource()), { gst_element_factory_make("jpegenc", nullptr), sink });
    if (!pipeline)
        return std::nullopt;
    std::optional<Foundation::Data> picture;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        GstSample* kept = nullptr;
        // Pulls one frame more than the warm-up: with m_warmUpFrames at 10, frames 0 to 9 are each
        // replaced by the next and frame 10 stays. A null sample, on timeout or end of stream,
        // ends the loop.
        for (int frame = 0; frame <= m_warmUpFrames; ++frame) {
            GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), FrameTimeout);
            if (!sample)
                break;
            if (kept)
                gst_sample_unref(kept);
            kept = sample;
        }
        if (kept) {
            GstBuffer* buffer = gst_sample_get_buffer(kept);
            GstMapInfo map;
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                // Copies the JPEG bytes, as the mapped memory belongs to the sample released
                // below.
                picture = Foundation::Data(map.data, map.data + map.size);
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(kept);
        }
    }
    // Also reached when the pipeline would not start; `sink` belongs to the pipeline and is gone
    // after this.
    stopAndRelease(pipeline);
    return picture;
}

bool CaptureCamera::startRecording(std::string const& path)
{
    if (m_recording || !canRecordMovies())
        return false;
    GstElement* encoder = gst_element_factory_make("x264enc", nullptr);
    if (encoder) {
        // Zero latency keeps the encoder from holding frames back for lookahead, and the fastest
        // preset trades compression for keeping up with live input.
        gst_util_set_object_arg(G_OBJECT(encoder), "tune", "zerolatency");
        gst_util_set_object_arg(G_OBJECT(encoder), "speed-preset", "ultrafast");
    }
    GstElement* file = gst_element_factory_make("filesink", nullptr);
    if (file)
        g_object_set(file, "location", path.c_str(), nullptr);
    GstElement* pipeline = pipelineWith(static_cast<GstElement*>(makeSource()), { encoder, gst_element_factory_make("mp4mux", nullptr), file });
    if (!pipeline)
        return false;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        stopAndRelease(pipeline);
        return false;
    }
    // The pipeline may still be changing state here, so true means only that the start was not
    // refused. An error met later shows in the result of stopRecording().
    m_recording = pipeline;
    return true;
}

bool CaptureCamera::stopRecording()
{
    // Taking the pointer out first makes isRecording() false during the wait, and a second call
    // finds nothing and returns false.
    auto* pipeline = static_cast<GstElement*>(std::exchange(m_recording, nullptr));
    if (!pipeline)
        return false;
    // The muxer writes its index only at the end of the stream. The end reaches even a source
    // blocked on its device (the event unblocks it), and the encoder's last frames are the
    // machine's own work: the wait is for the answer, which a busy machine only delays.
    gst_element_send_event(pipeline, gst_event_new_eos());
    GstBus* bus = gst_element_get_bus(pipeline);
    // Messages of other types are discarded. An error posted during the recording is still queued
    // and comes out before the end of stream, so the film is reported as incomplete.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool complete = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    stopAndRelease(pipeline);
    return complete;
}

}
