// Writes the two built-in alarm sounds as 16-bit mono WAV files into the folder given as the only
// argument. They are synthesised here so the project owns them outright and can rebuild them:
// "vorlane-normal.wav" is a soft two-note chime, "vorlane-loud.wav" bursts of a harsh, fast
// two-tone beep, clearly more insistent. Both stay well under the 30-second limit for alarm sounds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {
constexpr int sampleRate = 22050;
constexpr double nyquist = sampleRate / 2.0;
constexpr double twoPi = 2.0 * std::numbers::pi;

using Samples = std::vector<double>;

// A note with a few soft overtones that rings out, like a struck bell.
void addChime(Samples &out, double start, double frequency, double length, double level)
{
    const auto first = std::size_t(start * sampleRate);
    const auto count = std::size_t(length * sampleRate);
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = double(i) / sampleRate;
        const double attack = std::min(1.0, t / 0.012);
        const double envelope = attack * std::exp(-t / 0.32);
        const double tone = std::sin(twoPi * frequency * t) + 0.35 * std::sin(twoPi * 2 * frequency * t)
            + 0.12 * std::sin(twoPi * 3 * frequency * t);
        out[first + i] += level * envelope * tone / 1.47;
    }
}

// A square-like beep built only from odd harmonics below the Nyquist frequency (no aliasing hiss).
void addBeep(Samples &out, double start, double frequency, double length, double level)
{
    const auto first = std::size_t(start * sampleRate);
    const auto count = std::size_t(length * sampleRate);
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = double(i) / sampleRate;
        // 3 ms edges avoid clicks without softening the beep.
        const double edge = std::min({1.0, t / 0.003, (length - t) / 0.003});
        double tone = 0;
        for (int k = 1; k * frequency < nyquist; k += 2)
            tone += std::sin(twoPi * k * frequency * t) / k;
        out[first + i] += level * edge * tone * 4.0 / std::numbers::pi / 1.2;
    }
}

Samples normalSound()
{
    constexpr double seconds = 20.0;
    Samples out(std::size_t(seconds * sampleRate), 0.0);
    // E5 then C5 every 1.8 s, growing from quiet to moderate over the first repeats.
    for (int i = 0; 1.8 * i + 1.2 < seconds; ++i) {
        const double level = 0.25 + 0.25 * std::min(1.0, i / 4.0);
        addChime(out, 1.8 * i, 659.25, 1.1, level);
        addChime(out, 1.8 * i + 0.35, 523.25, 1.2, level);
    }
    return out;
}

Samples loudSound()
{
    constexpr double seconds = 20.0;
    Samples out(std::size_t(seconds * sampleRate), 0.0);
    // Four quick beeps alternating 1.8 and 2.3 kHz, a short gap, again: near full scale throughout.
    double at = 0;
    while (at + 0.7 < seconds) {
        for (int beep = 0; beep < 4; ++beep)
            addBeep(out, at + beep * 0.13, beep % 2 ? 2300.0 : 1800.0, 0.09, 0.8);
        at += 0.75;
    }
    return out;
}

void put16(std::ofstream &file, std::uint16_t v) { file.put(char(v & 0xff)).put(char(v >> 8)); }
void put32(std::ofstream &file, std::uint32_t v)
{
    put16(file, std::uint16_t(v & 0xffff));
    put16(file, std::uint16_t(v >> 16));
}

bool writeWav(const std::string &path, const Samples &samples)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    const auto dataBytes = std::uint32_t(samples.size() * 2);
    file.write("RIFF", 4);
    put32(file, 36 + dataBytes);
    file.write("WAVEfmt ", 8);
    put32(file, 16);
    put16(file, 1); // PCM
    put16(file, 1); // mono
    put32(file, sampleRate);
    put32(file, sampleRate * 2);
    put16(file, 2);
    put16(file, 16);
    file.write("data", 4);
    put32(file, dataBytes);
    for (double s : samples)
        put16(file, std::uint16_t(std::int16_t(std::lround(std::clamp(s, -1.0, 1.0) * 32767))));
    return bool(file.flush());
}
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: vorlane-sound-generator OUTPUT_DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    if (!writeWav(dir + "/vorlane-normal.wav", normalSound()) || !writeWav(dir + "/vorlane-loud.wav", loudSound())) {
        std::fputs("vorlane-sound-generator: cannot write the sounds\n", stderr);
        return 1;
    }
    return 0;
}
