// The cost of turning a decoded 1920×1080 4:2:0 picture upright on the
// decoding thread (a phone's portrait clip: a quarter turn; a half turn),
// beside a bare copy of the same picture (av_frame_copy), in the same run.
// The ratio is printed per turn.

#include "media/frame_orientation.hpp"

extern "C" {
#include <libavutil/frame.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>

using namespace velmora;

namespace {

// Times orientFrame() for three turns against a plain copy of the same synthetic picture. Both
// loops include allocating and freeing the result, so the ratio compares equal work around the
// pixels. RatioReporter stores each time in nsPerPicture() while the usual table is printed, and
// main() then divides by the bare copy's time. The picture made here belongs to the caller, who
// frees it with av_frame_free().
AVFrame* picture1080() {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 1920;
    frame->height = 1080;
    av_frame_get_buffer(frame, 32);
    // Fills whole lines, padding included, since linesize can exceed the width; the two chroma
    // planes have half the rows.
    for (int i = 0; i < 3; ++i) std::memset(frame->data[i], 100 + i, static_cast<std::size_t>(frame->linesize[i]) * (i ? 540 : 1080));
    return frame;
}

// Keyed by full benchmark name, such as "BM_Turn/1". The values are in the unit set at
// registration, here milliseconds.
std::map<std::string, double>& nsPerPicture() {
    static std::map<std::string, double> figures;
    return figures;
}

void BM_BareCopy(benchmark::State& state) {
    AVFrame* source = picture1080();
    for (auto _ : state) {
        AVFrame* out = av_frame_alloc();
        out->format = source->format;
        out->width = source->width;
        out->height = source->height;
        // Needs the format, width and height set above to know how much to allocate.
        av_frame_get_buffer(out, 32);
        av_frame_copy(out, source);
        benchmark::DoNotOptimize(out->data[0]);
        av_frame_free(&out);
    }
    av_frame_free(&source);
}

void BM_Turn(benchmark::State& state) {
    AVFrame* source = picture1080();
    const PictureOrientation orientation{static_cast<int>(state.range(0)), false};
    for (auto _ : state) {
        AVFrame* out = orientFrame(*source, orientation);
        benchmark::DoNotOptimize(out->data[0]);
        av_frame_free(&out);
    }
    av_frame_free(&source);
}

BENCHMARK(BM_BareCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Turn)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Keeps the normal console table; the override only adds the recording.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) nsPerPicture()[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& f = nsPerPicture();
    const auto copy = f.find("BM_BareCopy");
    // A filter on the command line can leave the bare copy out. There is then nothing to divide
    // by, and the run ends normally without ratios.
    if (copy == f.end() || copy->second <= 0) return 0;
    for (const char* name : {"BM_Turn/1", "BM_Turn/2", "BM_Turn/3"}) {
        const auto turn = f.find(name);
        if (turn != f.end())
            std::printf("%s: %.2f ms a picture, %.1f × a bare copy\n", name, turn->second, turn->second / copy->second);
    }
    return 0;
}
