// Speaks the demo content's voices of one language: many texts in one process, so that the voice's
// data and the encoder's plugins are loaded once for a batch rather than once for every file.
//
//   demo-voice LANGUAGE < JOBS
//
// Each line of JOBS is "OUTPUT.mp3<tab>TEXT". The text is spoken by espeak-ng in the voice of
// LANGUAGE at 150 words a minute and encoded as a 64 kbit/s constant-rate MP3 at 44.1 kHz with an
// ID3v2 tag, by the encoder's fast engine (a synthetic voice loses nothing by it, and the encoder is
// most of a voice's cost): the same bytes as espeak-ng's own command writing a WAV that gst-launch-1.0
// encodes with those settings. Each file is written under a temporary name and renamed when complete; a file that
// exists already is kept. A line that fails is told on the error stream with its file, the other
// lines are still made, and the exit status is 1.
//
// The synthesizer keeps state from one text to the next (the pitch's flutter, the wave's phase), so a
// text spoken after another would not sound as it does alone. Each text is therefore spoken by a
// child forked from a speaker process that has loaded the voice and spoken nothing; the speaker is
// forked before the encoder starts any thread.
#include <espeak-ng/speak_lib.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool writeAll(int fd, void const* data, size_t size)
{
    auto const* bytes = static_cast<char const*>(data);
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

bool readAll(int fd, void* data, size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= size_t(got);
    }
    return true;
}

// The samples of the text a child speaks.
std::vector<int16_t> g_samples;

int collect(short* samples, int count, espeak_EVENT*)
{
    if (samples && count > 0)
        g_samples.insert(g_samples.end(), samples, samples + count);
    return 0;
}

// The speaker: reads texts (a length, then the bytes) from `requests`; each is answered on `answers`
// with a sample count and the samples, or with a count of -1 when nothing was spoken. The first
// answer, before any text, is the sample rate, or zero when the voice cannot be had. The child that
// speaks a text writes its answer itself, so the samples pass through no other process; the speaker
// answers only for a child that failed, which wrote nothing.
int speaker(char const* language, int requests, int answers)
{
    int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (rate > 0 && espeak_SetVoiceByName(language) != EE_OK)
        rate = 0;
    espeak_SetParameter(espeakRATE, 150, 0);
    espeak_SetSynthCallback(collect);
    int32_t told = rate > 0 ? rate : 0;
    if (!writeAll(answers, &told, sizeof told) || told == 0)
        return 1;
    // Room for a long text, taken before the children: each writes into pages of its own.
    g_samples.reserve(size_t(rate) * 120);
    uint32_t length = 0;
    while (readAll(requests, &length, sizeof length)) {
        std::string text(length, '\0');
        if (!readAll(requests, text.data(), length))
            return 1;
        pid_t child = ::fork();
        if (child == 0) {
            espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakENDPAUSE,
                nullptr, nullptr);
            espeak_Synchronize();
            if (result != EE_OK || g_samples.empty())
                ::_exit(1);
            int64_t count = int64_t(g_samples.size());
            bool sent = writeAll(answers, &count, sizeof count) && writeAll(answers, g_samples.data(), g_samples.size() * sizeof(int16_t));
            ::_exit(sent ? 0 : 1);
        }
        int status = 0;
        while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            int64_t none = -1;
            if (!writeAll(answers, &none, sizeof none))
                return 1;
        }
    }
    return 0;
}

bool exists(std::string const& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}

// Encodes mono 16-bit samples at `rate` into `path`; the reason on failure.
std::string encode(std::vector<int16_t> const& samples, int rate, std::string const& path)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch("appsrc name=source format=time ! audioconvert ! audioresample ! "
                                            "audio/x-raw,rate=44100 ! lamemp3enc target=bitrate bitrate=64 cbr=true encoding-engine-quality=fast ! "
                                            "id3v2mux ! filesink name=sink",
        &error);
    if (!pipeline) {
        std::string reason = error ? error->message : "no encoder";
        if (error)
            g_error_free(error);
        return reason;
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_object_set(sink, "location", path.c_str(), nullptr);
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT, rate, "channels",
        G_TYPE_INT, 1, "layout", G_TYPE_STRING, "interleaved", nullptr);
    gst_app_src_set_caps(GST_APP_SRC(source), caps);
    gst_caps_unref(caps);

    std::string reason;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        reason = "the encoder did not start";
    } else {
        // The samples outlive the pipeline, which is stopped before this returns: no copy is needed.
        GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<int16_t*>(samples.data()),
            samples.size() * sizeof(int16_t), 0, samples.size() * sizeof(int16_t), nullptr, nullptr);
        GST_BUFFER_PTS(buffer) = 0;
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(samples.size(), GST_SECOND, uint64_t(rate));
        gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
        gst_app_src_end_of_stream(GST_APP_SRC(source));
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* failure = nullptr;
            gst_message_parse_error(message, &failure, nullptr);
            reason = failure ? failure->message : "the encoder failed";
            if (failure)
                g_error_free(failure);
        }
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(source);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return reason;
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: demo-voice LANGUAGE < lines of OUTPUT<tab>TEXT\n";
        return 2;
    }
    int requests[2], answers[2];
    if (::pipe(requests) != 0 || ::pipe(answers) != 0) {
        std::cerr << "demo-voice: no pipe\n";
        return 1;
    }
    pid_t speaking = ::fork();
    if (speaking < 0) {
        std::cerr << "demo-voice: no speaker\n";
        return 1;
    }
    if (speaking == 0) {
        ::close(requests[1]);
        ::close(answers[0]);
        ::_exit(speaker(argv[1], requests[0], answers[1]));
    }
    ::close(requests[0]);
    ::close(answers[1]);
    // A speaker that stops is told as such, not by a signal that ends this process.
    std::signal(SIGPIPE, SIG_IGN);
    int32_t rate = 0;
    if (!readAll(answers[0], &rate, sizeof rate) || rate <= 0) {
        std::cerr << "demo-voice: espeak-ng has no voice \"" << argv[1] << "\"\n";
        return 1;
    }

    gst_init(nullptr, nullptr);
    int status = 0;
    std::string line;
    // One buffer for every text, so that a long batch does not map and unmap its memory each time.
    std::vector<int16_t> samples;
    while (std::getline(std::cin, line)) {
        auto tab = line.find('\t');
        if (tab == std::string::npos) {
            std::cerr << "demo-voice: a line without a file and a text\n";
            status = 1;
            continue;
        }
        std::string path = line.substr(0, tab);
        std::string text = line.substr(tab + 1);
        if (exists(path))
            continue;
        uint32_t length = uint32_t(text.size());
        int64_t count = 0;
        if (!writeAll(requests[1], &length, sizeof length) || !writeAll(requests[1], text.data(), text.size())
            || !readAll(answers[0], &count, sizeof count)) {
            std::cerr << "demo-voice: " << path << ": the speaker stopped\n";
            return 1;
        }
        if (count <= 0) {
            std::cerr << "demo-voice: " << path << ": espeak-ng spoke nothing\n";
            status = 1;
            continue;
        }
        samples.resize(size_t(count));
        if (!readAll(answers[0], samples.data(), samples.size() * sizeof(int16_t))) {
            std::cerr << "demo-voice: " << path << ": the speaker stopped\n";
            return 1;
        }
        std::string part = path + ".part";
        std::string reason = encode(samples, rate, part);
        struct stat written { };
        if (reason.empty() && (::stat(part.c_str(), &written) != 0 || written.st_size == 0))
            reason = "nothing written";
        if (reason.empty() && std::rename(part.c_str(), path.c_str()) != 0)
            reason = "could not be renamed into place";
        if (!reason.empty()) {
            std::remove(part.c_str());
            std::cerr << "demo-voice: " << path << ": " << reason << "\n";
            status = 1;
        }
    }
    ::close(requests[1]);
    int speakerStatus = 0;
    while (::waitpid(speaking, &speakerStatus, 0) < 0 && errno == EINTR) { }
    ::close(answers[0]);
    return status;
}
