// How many 1920×1080 30 fps H.264 videos play at once at full rate (no late
// picture over the measuring window) with the output at 640×360, against how
// many such streams FFmpeg alone decodes in real time, in the same run.
// Both ways of reaching RGB are measured: Y, U and V planes converted by the
// surface program, and RGBA made on the decoding thread with libswscale.
// Also: the CPU time per picture of one stream played at its rate, against
// FFmpeg alone decoding it at the same rate; the interface thread's time per
// display frame with four videos, and
// the resident memory of four looping videos after one minute and after ten.
// Needs an X display (Xvfb) and the ffmpeg command (to make the clip).
//
//   video_bench [--seconds S] [--clip FILE] [--queue FRAMES] [--threads N] [--only VIDEOS]
//   video_bench --soak-minutes M     four looping videos for M minutes, memory sampled
//   VIDEO_BENCH_CPU_ONLY=1 video_bench   the CPU time per played picture only
//   video_bench --hap [--seconds S]   HAP against H.264 (the same pictures, 1080p30):
//                    streams at full rate up to the scene's ten surfaces, the
//                    processor time per stream of each, resident memory with ten

#include "media/video_picture.hpp"
#include "media/video_player.hpp"
#include "render/compositor.hpp"
#include "render/offscreen_output.hpp"
#include "render/output_surface_format.hpp"
#include "scene/scene_factories.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

constexpr int kOutputWidth = 640;
constexpr int kOutputHeight = 360;
constexpr double kDisplayHz = 60.0;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Decoded pictures a second by N raw FFmpeg decoders side by side, each on its
// own thread with FFmpeg's default threading, for `seconds`.
double ffmpegAloneFps(const std::string& clip, int streams, double seconds) {
    std::atomic<long> frames{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < streams; ++i) {
        threads.emplace_back([&] {
            AVFormatContext* format = nullptr;
            if (avformat_open_input(&format, clip.c_str(), nullptr, nullptr) < 0) return;
            avformat_find_stream_info(format, nullptr);
            const AVCodec* codec = nullptr;
            const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
            AVCodecContext* context = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(context, format->streams[index]->codecpar);
            context->thread_count = 0;
            context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
            avcodec_open2(context, codec, nullptr);
            AVPacket* packet = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            while (!stop) {
                if (av_read_frame(format, packet) < 0) {
                    av_seek_frame(format, index, 0, AVSEEK_FLAG_BACKWARD);
                    continue;
                }
                if (packet->stream_index == index && avcodec_send_packet(context, packet) == 0) {
                    while (avcodec_receive_frame(context, frame) == 0) ++frames;
                }
                av_packet_unref(packet);
            }
            av_frame_free(&frame);
            av_packet_free(&packet);
            avcodec_free_context(&context);
            avformat_close_input(&format);
        });
    }
    const double start = wallSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    return frames / (wallSeconds() - start);
}

// Decoder options the command line may change (to compare settings).
int gQueueFrames = 6;
int gThreads = 0;

double processCpuSeconds();

// CPU time per picture of one stream played at its own rate for `seconds`:
// FFmpeg alone (read, decode, a picture taken when due), then a VideoPlayer
// with a display loop at 60 Hz taking each picture when due (no upload: the
// compositor's cost is measured above). Both decoders have the same number
// of frame threads, the player's, so the ratio does not depend on the cores.
struct CpuPerPicture {
    double ffmpegMs = 0.0;
    double playerMs = 0.0;
    long ffmpegPictures = 0;
    long playerPictures = 0;
};

CpuPerPicture cpuPerPlayedPicture(const std::string& clip, double seconds) {
    const int threads = gThreads > 0 ? gThreads : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    CpuPerPicture r;
    {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, clip.c_str(), nullptr, nullptr) < 0) return r;
        avformat_find_stream_info(format, nullptr);
        const AVCodec* codec = nullptr;
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, format->streams[index]->codecpar);
        context->thread_count = threads;
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        avcodec_open2(context, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const double cpu0 = processCpuSeconds();
        const double start = wallSeconds();
        while (wallSeconds() - start < seconds) {
            if (av_read_frame(format, packet) < 0) {
                av_seek_frame(format, index, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(context);
                continue;
            }
            if (packet->stream_index == index && avcodec_send_packet(context, packet) == 0) {
                while (avcodec_receive_frame(context, frame) == 0) {
                    ++r.ffmpegPictures;
                    const double due = start + static_cast<double>(r.ffmpegPictures) / 30.0;
                    const double wait = due - wallSeconds();
                    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
                }
            }
            av_packet_unref(packet);
        }
        r.ffmpegMs = (processCpuSeconds() - cpu0) * 1e3 / std::max(1L, r.ffmpegPictures);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        avformat_close_input(&format);
    }
    {
        VideoPlayer::Options options;
        options.decoder.threads = threads;
        options.queueFrames = static_cast<std::size_t>(gQueueFrames);
        VideoPlayer player(clip, nullptr, options);
        player.setLoop(true);
        player.waitBuffered(10'000);
        player.update();
        const double cpu0 = processCpuSeconds();
        const double start = wallSeconds();
        player.setPlaying(true);
        double next = start;
        while (wallSeconds() - start < seconds) {
            player.update();
            next += 1.0 / kDisplayHz;
            const double wait = next - wallSeconds();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
        r.playerPictures = player.framesShown();
        r.playerMs = (processCpuSeconds() - cpu0) * 1e3 / std::max(1L, r.playerPictures);
    }
    return r;
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct PlayResult {
    double cpuLoad = 0.0; // cores busy on average
    double slowestIterationMs = 0.0;
    long overrunIterations = 0; // display-loop turns that ended over a period late
    long late = 0;
    long shown = 0;
    double interfaceMsPerDisplayFrame = 0.0;
    long residentAfterOneMinuteKb = 0;
    long residentAtEndKb = 0;
};

// Plays N copies of the clip through players and the compositor, with a
// display loop at 60 Hz on this thread, for `seconds`.
PlayResult play(const std::string& clip, int streams, double seconds, VideoDecoder::PixelRoute route, OffscreenOutput& output) {
    Compositor compositor({[] {}, [] { return 0.0; }, {}});
    compositor.initializeGL();
    compositor.setCanvasSize(kOutputWidth, kOutputHeight, 1.0);
    std::vector<std::unique_ptr<VideoPlayer>> players;
    std::vector<std::shared_ptr<VideoPicture>> pictures;
    std::vector<SurfaceUpdate> updates;
    for (int i = 0; i < streams; ++i) {
        VideoPlayer::Options options;
        options.decoder.route = route;
        options.decoder.threads = gThreads;
        options.queueFrames = static_cast<std::size_t>(gQueueFrames);
        players.push_back(std::make_unique<VideoPlayer>(clip, nullptr, options));
        pictures.push_back(std::make_shared<VideoPicture>());
        SurfaceUpdate u;
        u.id = std::to_string(i);
        u.source = RenderSource::texture(pictures.back(), clip, true);
        // Tiles across the output, so every video is drawn.
        const double x0 = double(i % 4) / 4, y0 = double(i / 4 % 4) / 4;
        u.points = {{x0, y0}, {x0 + 0.25, y0}, {x0 + 0.25, y0 + 0.25}, {x0, y0 + 0.25}};
        updates.push_back(u);
    }
    compositor.syncSurfaces(updates);
    for (auto& p : players) p->waitBuffered(10'000);
    // The first pictures, drawn once: the program is built before the clock runs.
    for (std::size_t i = 0; i < players.size(); ++i) {
        players[i]->update();
        pictures[i]->setFrame(players[i]->currentFrame());
        compositor.markFrameAvailable(updates[i].id);
    }
    compositor.render(output.framebuffer());
    output.gl().glFinish();
    for (auto& p : players) p->setPlaying(true);

    PlayResult result;
    double interfaceMs = 0.0;
    long displayFrames = 0;
    const double cpuStart = processCpuSeconds();
    const double start = wallSeconds();
    double next = start;
    while (wallSeconds() - start < seconds) {
        const double cpu0 = threadCpuMs();
        const double wall0 = wallSeconds();
        bool any = false;
        for (std::size_t i = 0; i < players.size(); ++i) {
            if (players[i]->update().newFrame) {
                pictures[i]->setFrame(players[i]->currentFrame());
                compositor.markFrameAvailable(updates[i].id);
                any = true;
            }
        }
        const double picked = wallSeconds();
        if (any) {
            compositor.render(output.framebuffer());
            output.gl().glFinish();
        }
        if (std::getenv("VIDEO_BENCH_TRACE") && wallSeconds() - wall0 > 0.02)
            std::printf("    slow turn at %.2f s: pick %.1f ms, draw %.1f ms\n", wall0 - start, (picked - wall0) * 1e3,
                        (wallSeconds() - picked) * 1e3);
        interfaceMs += threadCpuMs() - cpu0;
        const double iteration = wallSeconds() - wall0;
        result.slowestIterationMs = std::max(result.slowestIterationMs, iteration * 1e3);
        if (wallSeconds() - next > 1.0 / kDisplayHz) ++result.overrunIterations;
        ++displayFrames;
        if (result.residentAfterOneMinuteKb == 0 && wallSeconds() - start >= 60.0) result.residentAfterOneMinuteKb = residentKb();
        next += 1.0 / kDisplayHz;
        const double wait = next - wallSeconds();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        else next = wallSeconds();
    }
    for (auto& p : players) {
        result.late += p->lateFrames();
        result.shown += p->framesShown();
    }
    result.interfaceMsPerDisplayFrame = interfaceMs / std::max(1L, displayFrames);
    result.cpuLoad = (processCpuSeconds() - cpuStart) / (wallSeconds() - start);
    result.residentAtEndKb = residentKb();
    players.clear();
    compositor.dispose();
    return result;
}

int mostStreamsAtFullRate(const std::string& clip, double seconds, VideoDecoder::PixelRoute route, OffscreenOutput& output,
                          int ceiling) {
    int best = 0;
    for (int n = 1; n <= ceiling; ++n) {
        const PlayResult r = play(clip, n, seconds, route, output);
        std::printf("  %2d video(s): %ld late of %ld shown, interface %.2f ms per display frame, %.2f cores busy\n", n, r.late,
                    r.shown, r.interfaceMsPerDisplayFrame, r.cpuLoad);
        std::fflush(stdout);
        if (r.late > 0) break;
        best = n;
    }
    return best;
}

// Makes a 10 s 1920x1080 30 fps clip of the benchmark's pictures once, kept
// in the temporary folder; empty when the ffmpeg command fails.
std::string benchClip(const std::string& name, const std::string& codec) {
    const std::string clip = (std::filesystem::temp_directory_path() / name).string();
    if (std::filesystem::exists(clip)) return clip;
    std::printf("making a 10 s 1920x1080 30 fps clip: %s\n", clip.c_str());
    const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 10 " + codec + " '" +
                                clip + "'";
    if (std::system(command.c_str()) != 0) return {};
    return clip;
}

// HAP's pictures go to the compositor as texture blocks: the processor only
// unpacks them. Against H.264 of the same pictures, in the same run.
int compareHap(double seconds, OffscreenOutput& output) {
    constexpr int kSceneLimit = 10;
    const std::string h264 = benchClip("velmora-bench-1080p30.mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60");
    const std::string hap = benchClip("velmora-bench-1080p30-hap.mov", "-pix_fmt rgba -c:v hap -format hap");
    const std::string hapQ = benchClip("velmora-bench-1080p30-hapq.mov", "-pix_fmt rgba -c:v hap -format hap_q");
    if (h264.empty() || hap.empty() || hapQ.empty()) {
        std::fprintf(stderr, "video_bench: the ffmpeg command could not make the clips\n");
        return 1;
    }
    const auto mbPerSecond = [](const std::string& clip) { return std::filesystem::file_size(clip) / 10.0 / 1e6; };
    std::printf("clips: H.264 %.1f MB/s, HAP %.1f MB/s, HAP Q %.1f MB/s\n", mbPerSecond(h264), mbPerSecond(hap), mbPerSecond(hapQ));
    struct Codec {
        const char* name;
        std::string clip;
        int streams = 0;
        PlayResult atMost; // the most streams played at full rate
    };
    Codec codecs[] = {{"H.264", h264, 0, {}}, {"HAP", hap, 0, {}}, {"HAP Q", hapQ, 0, {}}};
    for (auto& c : codecs) {
        std::printf("%s:\n", c.name);
        for (int n = 1; n <= kSceneLimit; ++n) {
            const PlayResult r = play(c.clip, n, seconds, VideoDecoder::PixelRoute::Planes, output);
            std::printf("  %2d stream(s): %ld late of %ld shown, %.2f cores busy = %.1f ms of processor a second per stream, "
                        "resident %ld MB\n",
                        n, r.late, r.shown, r.cpuLoad, r.cpuLoad * 1e3 / n, r.residentAtEndKb / 1024);
            std::fflush(stdout);
            if (r.late > 0) break;
            c.streams = n;
            c.atMost = r;
        }
    }
    const auto perStream = [](const Codec& c) { return c.streams > 0 ? c.atMost.cpuLoad * 1e3 / c.streams : 0.0; };
    std::printf("\nat full rate (scene limit %d): H.264 %d, HAP %d, HAP Q %d streams; ratio (HAP / H.264) %.2f\n", kSceneLimit,
                codecs[0].streams, codecs[1].streams, codecs[2].streams,
                codecs[0].streams > 0 ? double(codecs[1].streams) / codecs[0].streams : 0.0);
    std::printf("processor per stream (ms a second, at the most streams at full rate): H.264 %.1f, HAP %.1f, HAP Q %.1f; "
                "ratio (HAP / H.264) %.2f, (HAP Q / H.264) %.2f\n",
                perStream(codecs[0]), perStream(codecs[1]), perStream(codecs[2]),
                perStream(codecs[0]) > 0 ? perStream(codecs[1]) / perStream(codecs[0]) : 0.0,
                perStream(codecs[0]) > 0 ? perStream(codecs[2]) / perStream(codecs[0]) : 0.0);
    if (codecs[1].streams == kSceneLimit)
        std::printf("resident memory with ten HAP streams: %ld MB\n", codecs[1].atMost.residentAtEndKb / 1024);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 20.0;
    double soakMinutes = 0.0;
    std::string clip;
    int only = 0;
    bool hap = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--hap") {
            hap = true;
            continue;
        }
        if (i + 1 >= argc) break;
        const char* value = argv[++i];
        if (a == "--queue") gQueueFrames = std::atoi(value);
        if (a == "--threads") gThreads = std::atoi(value);
        if (a == "--only") only = std::atoi(value);
        if (a == "--seconds") seconds = std::atof(value);
        if (a == "--soak-minutes") soakMinutes = std::atof(value);
        if (a == "--clip") clip = value;
    }
    if (clip.empty()) {
        clip = benchClip("velmora-bench-1080p30.mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60");
        if (clip.empty()) {
            std::fprintf(stderr, "video_bench: the ffmpeg command could not make the clip\n");
            return 1;
        }
    }

    useOutputSurfaceFormat();
    QGuiApplication app(argc, argv);
    const auto output = OffscreenOutput::create();
    if (!output) {
        std::fprintf(stderr, "video_bench: no OpenGL context (run under xvfb-run)\n");
        return 1;
    }
    output->allocate(kOutputWidth, kOutputHeight);
    if (hap) return compareHap(seconds, *output);

    if (soakMinutes > 0) {
        // A mode of its own: minutes of four looping videos, memory sampled.
        const PlayResult soak = play(clip, 4, soakMinutes * 60.0, VideoDecoder::PixelRoute::Planes, *output);
        std::printf("4 looping videos for %.0f min: resident %ld MB after 1 min, %ld MB at the end; %ld late of %ld\n",
                    soakMinutes, soak.residentAfterOneMinuteKb / 1024, soak.residentAtEndKb / 1024, soak.late, soak.shown);
        return 0;
    }
    if (only > 0) {
        const PlayResult r = play(clip, only, seconds, VideoDecoder::PixelRoute::Planes, *output);
        std::printf("%d video(s), queue %d, threads %d: %ld late of %ld shown, interface %.2f ms, %.2f cores busy, "
                    "slowest display turn %.1f ms, %ld turns over a period late\n",
                    only, gQueueFrames, gThreads, r.late, r.shown, r.interfaceMsPerDisplayFrame, r.cpuLoad,
                    r.slowestIterationMs, r.overrunIterations);
        return 0;
    }
    const CpuPerPicture cpu = cpuPerPlayedPicture(clip, std::min(seconds, 10.0));
    std::printf("CPU time per picture of one 1080p30 stream played at its rate: FFmpeg alone %.2f ms (%ld pictures), "
                "player %.2f ms (%ld pictures); ratio (player / FFmpeg alone) %.2f\n",
                cpu.ffmpegMs, cpu.ffmpegPictures, cpu.playerMs, cpu.playerPictures,
                cpu.ffmpegMs > 0 ? cpu.playerMs / cpu.ffmpegMs : 0.0);
    if (std::getenv("VIDEO_BENCH_CPU_ONLY")) return 0;

    const double alone = ffmpegAloneFps(clip, 2, 10.0);
    const int aloneStreams = static_cast<int>(alone / 30.0);
    std::printf("FFmpeg alone: %.0f pictures/s = %d real-time 1080p30 streams\n", alone, aloneStreams);

    std::printf("Players, planes converted by the surface program:\n");
    const int planes = mostStreamsAtFullRate(clip, seconds, VideoDecoder::PixelRoute::Planes, *output, aloneStreams + 2);
    std::printf("Players, RGBA made with libswscale on the decoding threads:\n");
    const int rgba = mostStreamsAtFullRate(clip, seconds, VideoDecoder::PixelRoute::Rgba, *output, aloneStreams + 2);
    std::printf("\nat full rate: planes %d, RGBA %d, FFmpeg alone %d; ratio (planes / FFmpeg alone) %.2f\n", planes, rgba,
                aloneStreams, aloneStreams > 0 ? double(planes) / aloneStreams : 0.0);

    for (const auto route : {VideoDecoder::PixelRoute::Planes, VideoDecoder::PixelRoute::Rgba}) {
        const PlayResult four = play(clip, 4, std::min(seconds, 10.0), route, *output);
        std::printf("4 videos (%s): interface thread %.2f ms per display frame, %ld late\n",
                    route == VideoDecoder::PixelRoute::Planes ? "planes" : "RGBA", four.interfaceMsPerDisplayFrame, four.late);
    }

    return 0;
}
