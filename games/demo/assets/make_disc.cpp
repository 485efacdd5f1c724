// Makes the demo game's disc image: a cue sheet and one BIN file holding the data track (the ISO 9660
// image genisoimage made of the game's files, 2048-byte sectors) and then the CD-audio track (the game's
// track02.wav as CD audio: 16-bit stereo at 44100 frames a second, in whole 2352-byte sectors).
//
// usage: demo-disc DATA.iso TRACK.wav OUT.bin OUT.cue

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/files.h"
#include "platform/sound/wave_file.h"

namespace {

constexpr uint32_t kCdRate = 44100;
constexpr std::size_t kSector = 2352;

int Fail(const std::string& what) {
    std::fprintf(stderr, "demo-disc: %s\n", what.c_str());
    return 1;
}

int16_t Sample(const tavro::platform::sound::WaveFile& wave, uint64_t frame, uint16_t channel) {
    const std::size_t at = static_cast<std::size_t>(frame) * wave.blockAlign + channel * 2u;
    return static_cast<int16_t>(wave.data[at] | wave.data[at + 1] << 8);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return Fail("usage: demo-disc DATA.iso TRACK.wav OUT.bin OUT.cue");
    const auto iso = tavro::host::ReadWholeFile(argv[1]);
    const auto track = tavro::host::ReadWholeFile(argv[2]);
    if (!iso || iso->empty() || iso->size() % 2048 != 0)
        return Fail(std::string("cannot read the ISO image ") + argv[1]);
    if (!track) return Fail(std::string("cannot read ") + argv[2]);
    std::string why;
    const auto wave = tavro::platform::sound::ReadWave(*track, &why);
    if (!wave || wave->formatTag != tavro::platform::sound::kWavePcm || wave->bitsPerSample != 16 ||
        wave->channels > 2 || kCdRate % wave->sampleRate != 0)
        return Fail(std::string(argv[2]) + " is no 16-bit PCM wave at a rate that divides 44100 " + why);
    // Each frame repeated up to the CD's rate, a mono one on both channels.
    const uint32_t repeat = kCdRate / wave->sampleRate;
    std::vector<uint8_t> audio;
    audio.reserve(static_cast<std::size_t>(wave->frames()) * repeat * 4 + kSector);
    for (uint64_t f = 0; f < wave->frames(); ++f) {
        const int16_t left = Sample(*wave, f, 0);
        const int16_t right = wave->channels == 2 ? Sample(*wave, f, 1) : left;
        for (uint32_t r = 0; r < repeat; ++r) {
            for (int16_t s : {left, right}) {
                audio.push_back(static_cast<uint8_t>(s & 0xFF));
                audio.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
            }
        }
    }
    audio.resize((audio.size() + kSector - 1) / kSector * kSector, 0);
    std::vector<uint8_t> bin = *iso;
    bin.insert(bin.end(), audio.begin(), audio.end());
    const std::filesystem::path binPath = argv[3];
    if (!tavro::host::WriteFileAtomic(binPath, bin)) return Fail(std::string("cannot write ") + argv[3]);
    const std::size_t dataSectors = iso->size() / 2048;
    char at[32];
    std::snprintf(at, sizeof(at), "%02zu:%02zu:%02zu", dataSectors / 75 / 60, dataSectors / 75 % 60,
                  dataSectors % 75);
    const std::string cue =
        "FILE \"" + binPath.filename().string() +
        "\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n"
        "    INDEX 01 " +
        at + "\r\n";
    if (!tavro::host::WriteFileAtomic(argv[4], std::vector<uint8_t>(cue.begin(), cue.end())))
        return Fail(std::string("cannot write ") + argv[4]);
    return 0;
}
