#include "audio/spectrum_analyser.hpp"

#include <kiss_fftr.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace velmora {

namespace {

// Byte b (1..255) is reached when 20 log10 |X| >= b * 70 / 255 - 100, that is
// when |X|^2 >= threshold[b]. Taking a logarithm per bin costs more than the
// transform itself over a long track, so the byte is found from the float's
// exponent and top mantissa bits instead: buckets of 1/16 octave (0.19 dB) are
// narrower than one byte step (0.27 dB), so one comparison finishes the job,
// without a branch (the bins' levels are too random to predict).
class DecibelTable {
public:
    DecibelTable() {
        const double range = SpectrumAnalyser::kMaxDecibels - SpectrumAnalyser::kMinDecibels;
        for (int b = 1; b <= 255; ++b) {
            const double db = b * range / 255.0 + SpectrumAnalyser::kMinDecibels;
            threshold_[b] = static_cast<float>(std::pow(10.0, db / 10.0));
        }
        threshold_[0] = 0.0f;
        threshold_[256] = std::numeric_limits<float>::infinity();
        base_ = bucketOf(threshold_[1]) - 1;
        top_ = bucketOf(threshold_[255]) + 1;
        start_.resize(top_ - base_ + 1);
        int b = 0;
        for (std::uint32_t bucket = base_; bucket <= top_; ++bucket) {
            const float lower = std::bit_cast<float>(bucket << kShift);
            while (b < 255 && lower >= threshold_[b + 1]) ++b;
            start_[bucket - base_] = static_cast<std::uint8_t>(b);
        }
    }

    std::uint8_t byteOf(float power) const {
        const std::uint32_t bucket = std::clamp(bucketOf(power), base_, top_);
        const int start = start_[bucket - base_];
        const int b = start + (power >= threshold_[start + 1] ? 1 : 0);
        return static_cast<std::uint8_t>(power == power ? b : 0);  // NaN reads as silence
    }

private:
    static constexpr int kShift = 19;  // keeps the exponent and 4 mantissa bits
    static std::uint32_t bucketOf(float x) { return (std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) >> kShift; }

    std::array<float, 257> threshold_{};
    std::uint32_t base_ = 0;
    std::uint32_t top_ = 0;
    std::vector<std::uint8_t> start_;
};

const DecibelTable& decibelTable() {
    static const DecibelTable table;
    return table;
}

} // namespace

struct SpectrumAnalyser::Impl {
    std::size_t size = 0;
    kiss_fftr_cfg config = nullptr;
    std::vector<float> window;  // Blackman, with the 1 / size scale folded in
    std::vector<float> windowed;
    std::vector<kiss_fft_cpx> bins;
    const DecibelTable* table = nullptr;

    ~Impl() { kiss_fftr_free(config); }
};

SpectrumAnalyser::SpectrumAnalyser(std::size_t fftSize) : impl_(std::make_unique<Impl>()) {
    if (fftSize < 32 || !std::has_single_bit(fftSize)) throw std::invalid_argument("fftSize must be a power of two, at least 32");
    impl_->size = fftSize;
    impl_->config = kiss_fftr_alloc(static_cast<int>(fftSize), 0, nullptr, nullptr);
    if (!impl_->config) throw std::bad_alloc();
    impl_->window.resize(fftSize);
    const double n = static_cast<double>(fftSize);
    for (std::size_t i = 0; i < fftSize; ++i) {
        const double x = static_cast<double>(i) / n;
        const double w = 0.42 - 0.5 * std::cos(2.0 * std::numbers::pi * x) + 0.08 * std::cos(4.0 * std::numbers::pi * x);
        impl_->window[i] = static_cast<float>(w / n);
    }
    impl_->windowed.resize(fftSize);
    impl_->bins.resize(fftSize / 2 + 1);
    impl_->table = &decibelTable();
}

SpectrumAnalyser::~SpectrumAnalyser() = default;
SpectrumAnalyser::SpectrumAnalyser(SpectrumAnalyser&&) noexcept = default;
SpectrumAnalyser& SpectrumAnalyser::operator=(SpectrumAnalyser&&) noexcept = default;

std::size_t SpectrumAnalyser::fftSize() const { return impl_->size; }
std::size_t SpectrumAnalyser::binCount() const { return impl_->size / 2; }

void SpectrumAnalyser::frequencyBytes(std::span<const float> samples, std::span<std::uint8_t> out) {
    Impl& d = *impl_;
    if (samples.size() != d.size || out.size() < d.size / 2) throw std::invalid_argument("frequencyBytes: wrong buffer sizes");
    for (std::size_t i = 0; i < d.size; ++i) d.windowed[i] = samples[i] * d.window[i];
    kiss_fftr(d.config, d.windowed.data(), d.bins.data());
    const DecibelTable& table = *d.table;
    for (std::size_t k = 0; k < d.size / 2; ++k) {
        const float re = d.bins[k].r;
        const float im = k == 0 ? 0.0f : d.bins[k].i;
        out[k] = table.byteOf(re * re + im * im);
    }
}

std::uint8_t SpectrumAnalyser::waveformByte(float sample) {
    // max(0, NaN) is 0: a NaN sample reads as the bottom of the scale.
    const float scaled = std::min(std::max(0.0f, 128.0f * (sample + 1.0f)), 255.0f);
    return static_cast<std::uint8_t>(scaled);
}

void SpectrumAnalyser::waveformBytes(std::span<const float> samples, std::span<std::uint8_t> out) {
    const std::size_t n = std::min(samples.size(), out.size());
    for (std::size_t i = 0; i < n; ++i) out[i] = waveformByte(samples[i]);
}

std::uint8_t SpectrumAnalyser::decibelByte(float squaredMagnitude) {
    return decibelTable().byteOf(squaredMagnitude);
}

} // namespace velmora
