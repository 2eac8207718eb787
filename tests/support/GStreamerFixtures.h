#pragma once

// Small films and sounds made with GStreamer for the tests' own fixtures, and what a test needs
// before it uses GStreamer at all.
#include <media/GStreamerBackend.h>

#include <gst/gst.h>

#include <cstdint>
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

// A film whose picture starts long after its sound, as a camera's may: five seconds of picture
// (160 x 120, a key frame each second) from 24 s, over 30 s of a tone. Its picture track is shorter
// than a fifth of the film, which the MP4 demuxer skips as a preview.
inline bool makeLatePictureFilm(std::string const& path)
{
    return runPipeline("videotestsrc num-buffers=75 timestamp-offset=24000000000 ! video/x-raw,width=160,height=120,framerate=15/1"
                       " ! x264enc key-int-max=15 ! queue ! mp4mux name=mux ! filesink location=\"" + path + "\""
                       " audiotestsrc num-buffers=15 samplesperbuffer=88200 ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! avenc_aac ! queue ! mux.");
}

// A Matroska film of one picture stream (160 x 120, ten blocks) whose codec id no decoder knows: what
// a film of a codec not installed here is to the libraries. Written by hand, element by element.
inline std::string filmOfAnUnknownCodec()
{
    // An element: its id, its size in eight bytes (a marker of that length, then seven bytes), its data.
    auto element = [](std::string const& id, std::string const& data) {
        std::string size(8, '\0');
        size[0] = '\x01';
        for (int i = 0; i < 7; ++i)
            size[size_t(7 - i)] = char((data.size() >> (8 * i)) & 0xff);
        return id + size + data;
    };
    auto number = [&](std::string const& id, uint64_t value) {
        std::string bytes;
        do {
            bytes.insert(bytes.begin(), char(value & 0xff));
            value >>= 8;
        } while (value);
        return element(id, bytes);
    };
    std::string header = element("\x1A\x45\xDF\xA3",
        number("\x42\x86", 1) + number("\x42\xF7", 1) + number("\x42\xF2", 4) + number("\x42\xF3", 8) + element("\x42\x82", "matroska")
            + number("\x42\x87", 2) + number("\x42\x85", 2));
    std::string info = element("\x15\x49\xA9\x66", number("\x2A\xD7\xB1", 1000000));
    std::string picture = element("\xE0", number("\xB0", 160) + number("\xBA", 120));
    std::string track = element("\xAE", number("\xD7", 1) + number("\x73\xC5", 1) + number("\x83", 1) + element("\x86", "V_ZELVO/UNKNOWN") + picture);
    std::string blocks;
    for (int i = 0; i < 10; ++i) {
        // Track 1, its time in milliseconds from the cluster's, a key frame, and what no decoder reads.
        std::string block = "\x81";
        block += char((i * 100) >> 8);
        block += char((i * 100) & 0xff);
        block += '\x80';
        blocks += element("\xA3", block + std::string(64, '\x5a'));
    }
    std::string cluster = element("\x1F\x43\xB6\x75", number("\xE7", 0) + blocks);
    return header + element("\x18\x53\x80\x67", info + element("\x16\x54\xAE\x6B", track) + cluster);
}

}
