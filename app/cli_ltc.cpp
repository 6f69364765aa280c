// velmora-cli ltc: writes an LTC timecode signal as a WAV file (mono, 16-bit,
// 48000 Hz), to test a rig or feed a test.

#include "cli_commands.hpp"

#include "sync/ltc_codec.hpp"

#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr int kWavRate = 48000;
constexpr double kMostSeconds = 24.0 * 3600.0;

// WAV numbers are little-endian: 48000 is 0xBB80 and goes out as 80 BB.
void put16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

// Low half first, each half through put16: 48000 becomes 80 BB 00 00.
void put32(std::string& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// Builds the whole file in memory: a 44-byte header, then two bytes for each sample. One second at
// 48000 Hz has 96000 data bytes.
std::string wavBytes(const std::vector<float>& samples, int rate)
{
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // Counts what follows this field: 4 bytes of "WAVE", 24 for the format chunk with its header,
    // 8 for the data chunk's header, then the samples.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    // Length of the format fields that follow, 2 + 2 + 4 + 4 + 2 + 2 bytes; adding a field means
    // changing it and the sizes above.
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, static_cast<std::uint32_t>(rate));
    // Bytes per second, 96000 at 48000 Hz; then come the bytes per sample frame and the bits per
    // sample.
    put32(out, static_cast<std::uint32_t>(rate * 2));
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (const float s : samples) {
        // Clamped first so that the 16-bit conversion cannot wrap. Scaling by 32767 keeps both
        // ends symmetrical: 1.0 gives 32767, -1.0 gives -32767, 0.5 gives 16384.
        const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return out;
}

// Returns the status for wrong arguments, so that a caller can report and leave in one statement.
int wrong(const std::string& message)
{
    std::cerr << "velmora-cli ltc : " << message << "\n"
              << "Usage : velmora-cli ltc --rate 24|25|29.97|30 --start HH:MM:SS:II --seconds S --out FICHIER.wav\n";
    return 2;
}

} // namespace

int runLtcCommand(const std::vector<std::string>& args)
{
    // Unset means the option was not given. An option given twice keeps its last value.
    std::optional<std::string> rateText, startText, secondsText, out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::optional<std::string>* target = a == "--rate" ? &rateText : a == "--start" ? &startText
                                           : a == "--seconds" ? &secondsText : a == "--out" ? &out : nullptr;
        if (!target) return wrong("option inconnue « " + a + " ».");
        // The word after an option is taken as its value whatever it looks like, even if it begins
        // with dashes.
        if (i + 1 >= args.size()) return wrong("valeur manquante après « " + a + " ».");
        *target = args[++i];
    }
    if (!rateText || !startText || !secondsText || !out) return wrong("il faut --rate, --start, --seconds et --out.");
    const auto rate = velmora::parseRate(*rateText);
    if (!rate) return wrong("cadence « " + *rateText + " » inconnue (24, 25, 29.97 ou 30).");
    // The label is read against the rate, so the rate has to be known first.
    const auto start = velmora::parseTimecode(*startText, *rate);
    if (!start) return wrong("timecode de départ « " + *startText + " » invalide à " + velmora::rateLabel(*rate) + " i/s.");
    double seconds = 0.0;
    try {
        std::size_t used = 0;
        seconds = std::stod(*secondsText, &used);
        // stod stops at the first character it cannot use: "10s" uses 2 of 3 and is refused. -1
        // stands for any unreadable duration and fails the check below.
        if (used != secondsText->size()) seconds = -1.0;
    } catch (...) {
        seconds = -1.0;
    }
    // Written as a negation so that NaN, which stod accepts, is refused as well; infinity fails
    // the upper limit.
    if (!(seconds > 0.0) || seconds > kMostSeconds) return wrong("durée « " + *secondsText + " » invalide (secondes, plus de 0).");

    const std::vector<float> signal = velmora::makeLtcSignal(*rate, *start, seconds, kWavRate);
    const std::string bytes = wavBytes(signal, kWavRate);
    // QSaveFile writes beside the target and puts the new file in place at commit(), so a failed
    // or short write leaves an earlier file as it was.
    QSaveFile file(QString::fromStdString(*out));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        std::cerr << "velmora-cli ltc : impossible d'écrire « " << *out << " ».\n";
        return 1;
    }
    return 0;
}
