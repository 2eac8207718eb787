#pragma once

// Small films and sounds made with GStreamer for the tests' own fixtures, and what a test needs
// before it uses GStreamer at all.
#include <media/GStreamerBackend.h>

#include <gst/gst.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace TestSupport {

// Why GStreamer cannot serve the test here (it does not start, or an element is missing), or nothing.
inline std::optional<std::string> gstreamerMissing(std::initializer_list<char const*> elements)
{
    if (!Media::GStreamerBackend::isAvailable())
        return "GStreamer does not start here";
    for (char const* element : elements) {
        if (!Media::GStreamerBackend::hasElement(element))
            return std::string("missing GStreamer element ") + element;
    }
    return std::nullopt;
}

// Plays a pipeline to its end and stops it; false when it ends in an error. The limit is only for a
// pipeline that hangs: the fixtures it makes take a fraction of it even under sanitizers on a busy
// machine.
inline bool playToEnd(GstElement* pipeline)
{
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 300 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return ended;
}

// Runs a gst-launch style description to its end.
inline bool runPipeline(std::string const& description)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (error) {
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    bool ended = playToEnd(pipeline);
    gst_object_unref(pipeline);
    return ended;
}

}
