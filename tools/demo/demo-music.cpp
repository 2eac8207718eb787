// Composes the demo music: calm pieces for the playlists and soft drones for the relax tracks.
//
//   demo-music piece|drone NAME SECONDS OUTPUT.wav
//
// Writes a 44.1 kHz stereo 16-bit WAV of exactly SECONDS seconds. Everything (key, mode, chords,
// melody, timbre) follows from NAME, so the same name always gives the same bytes and every track
// of the catalogue sounds different. A piece is a chord progression played twice on a slow pad with
// a bass and a sparse bell melody; a drone is a held chord whose voices breathe at rates that divide
// the track's length, with a swell of soft noise, so that a track played in a loop does not jump.
// The file is written under a temporary name first and renamed when complete.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int SampleRate = 44100;
constexpr double Pi = 3.14159265358979323846;

// splitmix64: small, fast and the same everywhere, which the standard engines' distributions are not.
class Random {
public:
    explicit Random(uint64_t seed)
        : m_state(seed)
    {
    }
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    int below(int count) { return int(next() % uint64_t(count)); }

private:
    uint64_t m_state;
};

uint64_t hashOf(std::string const& text)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

double frequencyOf(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
    explicit Stereo(size_t frames)
        : left(frames, 0.0f)
        , right(frames, 0.0f)
    {
    }
    size_t frames() const { return left.size(); }
};

// A warm tone: a sine with a little of its second and third harmonics, as a soft pad or organ has.
// Read from a table: the drones alone would otherwise take hundreds of millions of sines.
class WarmTable {
public:
    static constexpr size_t Size = 4096;
    WarmTable()
    {
        for (size_t i = 0; i <= Size; ++i) {
            double phase = 2 * Pi * double(i) / double(Size);
            m_values[i] = float(std::sin(phase) + 0.28 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase));
        }
    }
    // `cycles` counts whole turns of the wave; only its fraction matters.
    float operator()(double cycles) const
    {
        double position = (cycles - std::floor(cycles)) * double(Size);
        size_t index = std::min(size_t(position), Size - 1);
        float fraction = float(position - double(index));
        return m_values[index] + fraction * (m_values[index + 1] - m_values[index]);
    }

private:
    std::array<float, Size + 1> m_values {};
};

WarmTable const warm;

// Adds one note from `start` for `length` seconds with linear attack and release ramps.
void addPadNote(Stereo& out, double start, double length, double attack, double release, double midi, double gain, double pan)
{
    double frequency = frequencyOf(midi);
    size_t first = size_t(std::max(0.0, start) * SampleRate);
    size_t last = std::min(out.frames(), size_t((start + length + release) * SampleRate));
    // Two voices a few cents apart, one leaning to each side: the slow beating is what makes it a pad.
    double detune = std::pow(2.0, 4.0 / 1200.0);
    double stepA = frequency / SampleRate * detune;
    double stepB = frequency / SampleRate / detune;
    double leftGain = gain * std::sqrt(0.5 * (1 - pan));
    double rightGain = gain * std::sqrt(0.5 * (1 + pan));
    for (size_t i = first; i < last; ++i) {
        double t = double(i) / SampleRate - start;
        double envelope = t < attack ? t / attack : t < length ? 1.0 : 1.0 - (t - length) / release;
        envelope = envelope * envelope * (3 - 2 * envelope);
        double a = warm(stepA * double(i - first));
        double b = warm(stepB * double(i - first) + 0.2);
        out.left[i] += float(envelope * leftGain * (0.65 * a + 0.35 * b));
        out.right[i] += float(envelope * rightGain * (0.35 * a + 0.65 * b));
    }
}

// A soft bell: a sine with a quickly fading bright partial and a long exponential decay.
void addBell(Stereo& out, double start, double midi, double gain, double pan, double decay)
{
    double frequency = frequencyOf(midi);
    size_t first = size_t(start * SampleRate);
    size_t last = std::min(out.frames(), first + size_t(decay * 6 * SampleRate));
    double leftGain = gain * std::sqrt(0.5 * (1 - pan));
    double rightGain = gain * std::sqrt(0.5 * (1 + pan));
    // Decays and sines by recurrence: a melody has dozens of bells of a few seconds each.
    double fade = std::exp(-1.0 / (decay * SampleRate));
    double fastFade = std::exp(-1.0 / (decay * 0.18 * SampleRate));
    double body = 1, shine = 0.25;
    double turn = 2 * Pi * frequency / SampleRate;
    double cosA = std::cos(turn), sinA = std::sin(turn), cosC = std::cos(3 * turn), sinC = std::sin(3 * turn);
    double xA = 1, yA = 0, xC = 1, yC = 0;
    for (size_t i = first; i < last; ++i) {
        double attack = std::min(1.0, double(i - first) / (0.006 * SampleRate));
        double value = attack * (body * yA + shine * yC);
        out.left[i] += float(leftGain * value);
        out.right[i] += float(rightGain * value);
        body *= fade;
        shine *= fastFade;
        double x = xA * cosA - yA * sinA;
        yA = xA * sinA + yA * cosA;
        xA = x;
        x = xC * cosC - yC * sinC;
        yC = xC * sinC + yC * cosC;
        xC = x;
    }
}

// A small Schroeder reverb per channel: room around the notes, without which the pad sounds boxed in.
class Reverb {
public:
    explicit Reverb(double spread)
    {
        static constexpr std::array<int, 4> combs { 1557, 1617, 1491, 1422 };
        static constexpr std::array<int, 2> allpasses { 556, 441 };
        for (size_t i = 0; i < combs.size(); ++i)
            m_combs[i].assign(size_t(combs[i] * spread), 0.0f);
        for (size_t i = 0; i < allpasses.size(); ++i)
            m_allpasses[i].assign(size_t(allpasses[i] * spread), 0.0f);
    }
    float process(float input)
    {
        float sum = 0;
        for (size_t i = 0; i < m_combs.size(); ++i) {
            auto& line = m_combs[i];
            float delayed = line[m_combIndex[i]];
            m_damped[i] = delayed * 0.6f + m_damped[i] * 0.4f;
            line[m_combIndex[i]] = input + m_damped[i] * 0.82f;
            m_combIndex[i] = (m_combIndex[i] + 1) % line.size();
            sum += delayed;
        }
        float value = sum * 0.25f;
        for (size_t i = 0; i < m_allpasses.size(); ++i) {
            auto& line = m_allpasses[i];
            float delayed = line[m_allpassIndex[i]];
            float stored = value + delayed * 0.5f;
            line[m_allpassIndex[i]] = stored;
            m_allpassIndex[i] = (m_allpassIndex[i] + 1) % line.size();
            value = delayed - stored * 0.5f;
        }
        return value;
    }

private:
    std::array<std::vector<float>, 4> m_combs;
    std::array<size_t, 4> m_combIndex {};
    std::array<float, 4> m_damped {};
    std::array<std::vector<float>, 2> m_allpasses;
    std::array<size_t, 2> m_allpassIndex {};
};

void addReverb(Stereo& out, double wet)
{
    Reverb left(1.0), right(1.037);
    for (size_t i = 0; i < out.frames(); ++i) {
        float l = out.left[i], r = out.right[i];
        out.left[i] = float(l + wet * left.process(0.5f * (l + r)));
        out.right[i] = float(r + wet * right.process(0.5f * (l + r)));
    }
}

// Short ramps at both ends keep the loop and the start free of clicks.
void fadeEnds(Stereo& out, double seconds)
{
    size_t ramp = std::min(out.frames() / 2, size_t(seconds * SampleRate));
    for (size_t i = 0; i < ramp; ++i) {
        float gain = float(i) / float(ramp);
        out.left[i] *= gain;
        out.right[i] *= gain;
        out.left[out.frames() - 1 - i] *= gain;
        out.right[out.frames() - 1 - i] *= gain;
    }
}

void normalise(Stereo& out, double peak)
{
    float highest = 0;
    for (size_t i = 0; i < out.frames(); ++i)
        highest = std::max({ highest, std::fabs(out.left[i]), std::fabs(out.right[i]) });
    if (highest <= 0)
        return;
    float gain = float(peak / highest);
    for (size_t i = 0; i < out.frames(); ++i) {
        out.left[i] *= gain;
        out.right[i] *= gain;
    }
}

constexpr std::array<int, 7> Major { 0, 2, 4, 5, 7, 9, 11 };
constexpr std::array<int, 7> Minor { 0, 2, 3, 5, 7, 8, 10 };

// The semitone of a scale degree, degrees past the seventh continuing in the next octave.
int semitone(std::array<int, 7> const& scale, int degree)
{
    int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
    return scale[size_t(degree - octave * 7)] + 12 * octave;
}

// Places each tone of a chord in the octave nearest `centre`, so chords move by small steps.
std::vector<int> voiced(std::vector<int> const& tones, int centre)
{
    std::vector<int> notes;
    for (int tone : tones) {
        int note = tone;
        while (note < centre - 6)
            note += 12;
        while (note > centre + 5)
            note -= 12;
        notes.push_back(note);
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

Stereo composePiece(std::string const& name, double seconds)
{
    Random random(hashOf(name));
    Stereo out(size_t(seconds * SampleRate));
    bool major = random.uniform() < 0.65;
    auto const& scale = major ? Major : Minor;
    int tonic = 50 + random.below(8); // D3 to A3
    static std::vector<std::array<int, 4>> const majorProgressions { { 0, 4, 5, 3 }, { 0, 5, 3, 4 }, { 0, 3, 5, 4 },
        { 5, 3, 0, 4 }, { 0, 3, 1, 4 }, { 3, 0, 4, 5 } };
    static std::vector<std::array<int, 4>> const minorProgressions { { 0, 5, 2, 6 }, { 0, 3, 5, 4 }, { 0, 6, 5, 6 },
        { 0, 5, 3, 4 }, { 5, 6, 0, 0 } };
    auto const& progressions = major ? majorProgressions : minorProgressions;
    auto progression = progressions[size_t(random.below(int(progressions.size())))];
    bool sevenths = random.uniform() < 0.5;
    int rounds = 2;
    double chordLength = seconds / double(rounds * 4);
    int beats = chordLength >= 4 ? 8 : 4;
    double beat = chordLength / beats;
    double padGain = 0.09;
    // The melody's degrees above the tonic: from the fourth of the octave above to the fourth two octaves up.
    constexpr int MelodyLow = 3, MelodyHigh = 10;
    int melodyDegree = 5 + random.below(3);
    for (int round = 0; round < rounds; ++round) {
        for (size_t step = 0; step < progression.size(); ++step) {
            int degree = progression[step];
            double start = (double(round) * 4 + double(step)) * chordLength;
            bool last = round == rounds - 1 && step + 1 == progression.size();
            std::vector<int> tones { semitone(scale, degree), semitone(scale, degree + 2), semitone(scale, degree + 4) };
            if (sevenths)
                tones.push_back(semitone(scale, degree + 6));
            // The last chord dies away inside the track, so a loop starts again from quiet.
            double held = last ? chordLength * 0.45 : chordLength;
            double release = last ? chordLength * 0.5 : chordLength * 0.35;
            for (int note : voiced(tones, 7))
                addPadNote(out, start, held, chordLength * 0.3, release, tonic + note, padGain, random.uniform(-0.6, 0.6));
            addPadNote(out, start, held, 0.25, release, tonic - 12 + semitone(scale, degree) % 12, padGain * 1.6, 0);
            // A bell melody that walks the scale and rests now and then; longer notes on strong beats.
            for (int b = 0; b < beats; ++b) {
                if (last && b >= beats / 2)
                    break;
                bool strong = b % 4 == 0;
                if (random.uniform() < (strong ? 0.25 : 0.55))
                    continue;
                int move = random.below(5) - 2;
                melodyDegree = std::clamp(melodyDegree + move, MelodyLow, MelodyHigh);
                // On strong beats the melody lands on the nearest tone of the chord.
                if (strong) {
                    int nearest = melodyDegree;
                    int distance = 100;
                    for (int tone : { degree, degree + 2, degree + 4 }) {
                        for (int candidate = tone - 14; candidate <= tone + 14; candidate += 7) {
                            if (candidate >= MelodyLow && candidate <= MelodyHigh && std::abs(candidate - melodyDegree) < distance) {
                                nearest = candidate;
                                distance = std::abs(candidate - melodyDegree);
                            }
                        }
                    }
                    melodyDegree = nearest;
                }
                double when = start + b * beat + random.uniform(0, 0.02);
                addBell(out, when, tonic + 12 + semitone(scale, melodyDegree), strong ? 0.11 : 0.08,
                    random.uniform(-0.5, 0.5), strong ? 1.1 : 0.7);
            }
        }
    }
    addReverb(out, 0.35);
    fadeEnds(out, 0.05);
    normalise(out, 0.55);
    return out;
}

Stereo composeDrone(std::string const& name, double seconds)
{
    Random random(hashOf(name));
    Stereo out(size_t(seconds * SampleRate));
    size_t frames = out.frames();
    int root = 38 + random.below(8); // D2 to A2
    bool major = random.uniform() < 0.5;
    auto const& scale = major ? Major : Minor;
    // Rates are whole numbers of cycles over the track, so its end meets its start.
    auto cycles = [&](double period) { return std::max(1.0, std::round(seconds / period)); };
    struct Voice {
        double midi;
        double gain;
        double swell; // cycles of the voice's own slow rise and fall over the track
        double offset;
        double pan;
    };
    std::vector<Voice> voices {
        { double(root), 0.30, cycles(seconds), random.uniform(0, 2 * Pi), 0 },
        { double(root + 7), 0.18, cycles(random.uniform(9, 15)), random.uniform(0, 2 * Pi), -0.3 },
        { double(root + 12), 0.14, cycles(random.uniform(6, 10)), random.uniform(0, 2 * Pi), 0.3 },
        { double(root + 12 + semitone(scale, 2)), 0.07, cycles(random.uniform(10, 20)), random.uniform(0, 2 * Pi), -0.5 },
        { double(root + 19), 0.06, cycles(random.uniform(7, 12)), random.uniform(0, 2 * Pi), 0.5 },
    };
    for (auto const& voice : voices) {
        // The detune beats a whole number of times over the track as well.
        double frequency = frequencyOf(voice.midi);
        double beatRate = cycles(random.uniform(4, 8)) / seconds;
        double leftGain = std::sqrt(0.5 * (1 - voice.pan));
        double rightGain = std::sqrt(0.5 * (1 + voice.pan));
        double level = 0;
        for (size_t i = 0; i < frames; ++i) {
            double t = double(i) / SampleRate;
            // The swell is many seconds long: a new level every 64 samples is smooth enough.
            if (i % 64 == 0)
                level = voice.gain * (0.65 + 0.35 * std::sin(2 * Pi * voice.swell * t / seconds + voice.offset));
            double a = warm(frequency * t);
            double b = warm((frequency + beatRate) * t + 0.1);
            out.left[i] += float(level * leftGain * (0.6 * a + 0.4 * b));
            out.right[i] += float(level * rightGain * (0.4 * a + 0.6 * b));
        }
    }
    // A swell of soft, darkened noise, like a wave or a long breath, a few times a loop.
    double waves = cycles(random.uniform(7, 11));
    double low = 0, lower = 0;
    for (size_t i = 0; i < frames; ++i) {
        double t = double(i) / SampleRate;
        double swell = 0.5 - 0.5 * std::cos(2 * Pi * waves * t / seconds);
        swell *= swell;
        double noise = random.uniform(-1, 1);
        double cutoff = 0.01 + 0.03 * swell;
        low += cutoff * (noise - low);
        lower += cutoff * (low - lower);
        float value = float(lower * swell * 1.6);
        out.left[i] += value;
        out.right[i] += float(value * 0.9);
    }
    // Now and then a far-away chime from the drone's scale.
    double next = random.uniform(2, 5);
    while (next < seconds - 4) {
        int degree = 7 + random.below(8);
        addBell(out, next, root + 24 + semitone(scale, degree), 0.05, random.uniform(-0.7, 0.7), 1.6);
        next += random.uniform(3.5, 8);
    }
    addReverb(out, 0.4);
    fadeEnds(out, 0.3);
    normalise(out, 0.45);
    return out;
}

// The sound of one breath for the breathing guide: air drawn in, brighter as the inhale grows, and let
// out, darker, each rising and falling within its phase, with a soft chime where each phase begins when
// the breath is slow enough for it.
Stereo composeBreath(std::string const& name, double seconds, double inhaleSeconds)
{
    Random random(hashOf(name));
    Stereo out(size_t(seconds * SampleRate));
    size_t frames = out.frames();
    double low = 0, lower = 0;
    for (size_t i = 0; i < frames; ++i) {
        double t = double(i) / SampleRate;
        bool inhaling = t < inhaleSeconds;
        double progress = inhaling ? t / inhaleSeconds : (t - inhaleSeconds) / (seconds - inhaleSeconds);
        double level = std::pow(std::sin(Pi * progress), 1.5);
        double cutoff = inhaling ? 0.03 + 0.05 * progress : 0.06 - 0.04 * progress;
        double noise = random.uniform(-1, 1);
        low += cutoff * (noise - low);
        lower += cutoff * (low - lower);
        // Band-passed: the lowest rumble taken out, as a breath has none.
        float value = float((low - lower) * level * (inhaling ? 1.0 : 0.8));
        out.left[i] += value;
        out.right[i] += value;
    }
    if (seconds >= 2) {
        addBell(out, 0.0, 79, 0.05, -0.2, 0.9);
        addBell(out, inhaleSeconds, 72, 0.05, 0.2, 0.9);
    }
    fadeEnds(out, 0.01);
    normalise(out, 0.3);
    return out;
}

void put16(std::string& data, uint32_t value)
{
    data.push_back(char(value & 0xff));
    data.push_back(char((value >> 8) & 0xff));
}

void put32(std::string& data, uint32_t value)
{
    put16(data, value & 0xffff);
    put16(data, value >> 16);
}

bool writeWave(Stereo const& sound, std::string const& path)
{
    uint32_t bytes = uint32_t(sound.frames() * 4);
    std::string data = "RIFF";
    put32(data, 36 + bytes);
    data += "WAVEfmt ";
    put32(data, 16);
    put16(data, 1);
    put16(data, 2);
    put32(data, SampleRate);
    put32(data, SampleRate * 4);
    put16(data, 4);
    put16(data, 16);
    data += "data";
    put32(data, bytes);
    data.reserve(data.size() + bytes);
    for (size_t i = 0; i < sound.frames(); ++i) {
        for (float value : { sound.left[i], sound.right[i] }) {
            long sample = std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
            put16(data, uint32_t(sample) & 0xffff);
        }
    }
    std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    written = std::fclose(file) == 0 && written;
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

}

int main(int argc, char** argv)
{
    std::string kind = argc > 1 ? argv[1] : "";
    if (argc != (kind == "breath" ? 6 : 5)) {
        std::fprintf(stderr, "usage: demo-music piece|drone NAME SECONDS OUTPUT.wav\n"
                             "       demo-music breath NAME SECONDS OUTPUT.wav INHALE_SECONDS\n");
        return 2;
    }
    std::string name = argv[2];
    double seconds = std::atof(argv[3]);
    double inhale = kind == "breath" ? std::atof(argv[5]) : 0;
    bool known = kind == "piece" || kind == "drone" || (kind == "breath" && inhale > 0 && inhale < seconds);
    if (!known || !(seconds >= 0.1 && seconds <= 3600)) {
        std::fprintf(stderr, "demo-music: bad kind or length\n");
        return 2;
    }
    Stereo sound = kind == "piece" ? composePiece(name, seconds)
        : kind == "drone"          ? composeDrone(name, seconds)
                                   : composeBreath(name, seconds, inhale);
    if (!writeWave(sound, argv[4])) {
        std::fprintf(stderr, "demo-music: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
