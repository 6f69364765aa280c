// Live input latency: pictures made here, with the instant they leave drawn
// into them (48 black or white blocks of steady-clock microseconds), encoded
// by FFmpeg's own command at 1280 × 720, 30 per second, and sent over UDP on
// the loopback to two receivers at once (FFmpeg's tee): Velmora's live player
// with the compositor drawing on a 60 Hz display loop, and, as the
// reference, FFmpeg's own command decoding the same stream alone with its
// low-latency flags. Prints the latency of each (picture made to picture
// drawn, or decoded by FFmpeg), the decode time of one picture, and the
// resident memory over the run.
//
//   xvfb-run -a build/release/bench/live_latency_bench [--seconds 30]
//   xvfb-run -a build/release/bench/live_latency_bench --minutes 10   # memory over ten minutes

#include "media/live_player.hpp"
#include "media/video_decoder.hpp"
#include "media/video_picture.hpp"
#include "render/compositor.hpp"
#include "render/offscreen_output.hpp"
#include "render/output_surface_format.hpp"

#include <QGuiApplication>
#include <QOpenGLExtraFunctions>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

// Sends time-stamped pictures through an encoder process to two receivers and measures how old
// each picture is on arrival. A producer thread writes raw pictures to FFmpeg's input, a second
// thread reads the reference decoder's pipe, and the main thread runs the player and compositor on
// a fixed display schedule. Both receiving sides recover the stamp with readStamp and compare it
// with the same steady clock in this process, so no clocks need matching. The encoder also records
// the stream to a temporary file, which decodeSeconds reads once the encoder has ended. Shutdown
// follows the data: producer, encoder, reference reader, then its decoder.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
constexpr double kDisplayHz = 60.0;
// 48 bits of microseconds last about 281 million seconds, close to nine years of steady clock. The
// blocks take 48 × 24 = 1152 columns, which must fit within kWidth.
constexpr int kBits = 48;
constexpr int kBlockWidth = 24;
constexpr int kBlockHeight = 32;

std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The figure follows the six characters of the label, in kB; atol skips the blanks
        // between. Without such a line the function returns 0.
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Lets the kernel choose: the address is zero-initialised, and binding to port 0 assigns a free
// one, which getsockname then reads back. The socket is closed again so that a receiver can bind
// the port itself.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    // The port is stored in network byte order, while the URLs need the plain number.
    return ntohs(a.sin_port);
}

// The instant drawn in a luma plane; -1 when a block is unreadable.
std::int64_t readStamp(const std::uint8_t* luma, int stride) {
    std::int64_t stamp = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // Samples the centre of the block, far from edges that compression blurs. Bit 0 is read at
        // row 16, column 12, and bit 47 at column 47 × 24 + 12 = 1140. The stride is used because
        // a decoded row may be padded beyond its width.
        const int value = luma[(kBlockHeight / 2) * stride + bit * kBlockWidth + kBlockWidth / 2];
        // White is drawn as 235 and black as 16. Above 170 counts as one and up to 80 as zero; a
        // value between them rejects the whole stamp, since one wrong high bit would shift the
        // time enormously.
        if (value > 170) stamp |= std::int64_t(1) << bit;
        else if (value > 80) return -1;
    }
    return stamp;
}

// Latencies in milliseconds, behind a lock because the reference receiver adds its own from
// another thread.
struct Samples {
    std::mutex mutex;
    std::vector<double> ms;
    void add(double v) {
        std::lock_guard lock(mutex);
        ms.push_back(v);
    }
};

void print(const char* what, Samples& s) {
    std::lock_guard lock(s.mutex);
    std::vector<double> v = s.ms;
    if (v.empty()) {
        std::printf("  %-44s no picture\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    // Picks the element at that fraction of the sorted list, without interpolation: with 30
    // samples, p95 is index 28 (from 28.5). The clamp keeps a fraction of 1 inside the list.
    const auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))]; };
    std::printf("  %-44s median %6.1f ms, p95 %6.1f ms, max %6.1f ms (%zu pictures)\n", what, at(0.5), at(0.95), v.back(), v.size());
}

// Returns 0.0 for no samples, which main uses to leave out the ratio. For an even count it is the
// upper middle value: 1, 2, 3, 4 gives 3.
double median(Samples& s) {
    std::lock_guard lock(s.mutex);
    std::vector<double> v = s.ms;
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Makes the pictures, 30 a second, and writes them to the encoder's input.
void produce(FILE* encoder, const std::atomic<bool>& stop) {
    // One yuv420p picture: 921,600 luma bytes followed by 460,800 chroma bytes. Chroma stays at
    // 128, which is neutral, so only luma is rewritten.
    std::vector<std::uint8_t> frame(kWidth * kHeight * 3 / 2, 128);
    const auto period = std::chrono::microseconds(1'000'000 / kFps);
    auto next = std::chrono::steady_clock::now();
    for (long n = 0; !stop; ++n) {
        // Something moving for the encoder to work on.
        for (int y = kBlockHeight; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) frame[y * kWidth + x] = static_cast<std::uint8_t>((x + 2 * y + 6 * n) & 255);
        // Taken after the moving pattern is filled in, so that work does not count as latency.
        // Drawing the blocks and writing to the pipe do count.
        const std::int64_t stamp = nowMicros();
        for (int y = 0; y < kBlockHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int bit = x / kBlockWidth;
                // Lowest bit on the left. Columns from 1152 on carry no bit and stay black.
                frame[y * kWidth + x] = bit < kBits && ((stamp >> bit) & 1) ? 235 : 16;
            }
        if (std::fwrite(frame.data(), 1, frame.size(), encoder) != frame.size()) return;
        // Pushes the picture out of the stdio buffer now; a remainder left there would wait for
        // the next picture and add a whole period to the latency.
        std::fflush(encoder);
        // Steps from the planned time rather than the present one, so small delays do not add up
        // and the rate holds.
        next += period;
        std::this_thread::sleep_until(next);
    }
}

// FFmpeg alone: its command decodes the stream to grey pictures on a pipe.
void referenceReceiver(FILE* decoded, Samples& samples, const std::atomic<bool>& stop) {
    std::vector<std::uint8_t> luma(kWidth * kHeight);
    // Grey output is one byte per pixel, so each read is exactly one picture. The read blocks
    // until the picture is complete; a partial one at the end of the stream ends the loop. `stop`
    // is looked at only between pictures.
    while (!stop && std::fread(luma.data(), 1, luma.size(), decoded) == luma.size()) {
        const std::int64_t stamp = readStamp(luma.data(), kWidth);
        // A stamp of -1 is unreadable and 0 means all blocks were black, so neither gives a
        // sample. Microseconds become milliseconds: 41,500 is stored as 41.5.
        if (stamp > 0) samples.add((nowMicros() - stamp) / 1000.0);
    }
}

// Seconds to decode one picture of the recorded stream, on one thread.
double decodeSeconds(const std::string& recording) {
    try {
        VideoDecoder::Options options;
        options.tryHardware = false;
        options.lowDelay = true;
        options.threads = 2;
        VideoDecoder decoder(recording, options);
        // Started after the decoder is open, so opening the file is not charged to the pictures.
        const auto start = std::chrono::steady_clock::now();
        long frames = 0;
        while (decoder.next() && frames < 600) ++frames;
        return frames ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames : 0.0;
    } catch (const VideoDecodeError&) {
        // A recording that cannot be decoded counts as zero decode time, which leaves only the two
        // display frames in the goal.
        return 0.0;
    }
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 30.0;
    // Stops one short of the end, so that an option always has a value after it. If both options
    // are given, the later one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--seconds") seconds = std::atof(argv[i + 1]);
        if (std::string(argv[i]) == "--minutes") seconds = 60.0 * std::atof(argv[i + 1]);
    }
    useOutputSurfaceFormat();
    QGuiApplication app(argc, argv);
    const auto output = OffscreenOutput::create();
    if (!output || !output->allocate(kWidth, kHeight)) {
        std::fprintf(stderr, "live_latency_bench: no OpenGL context (run under xvfb-run)\n");
        return 1;
    }
    // The process id keeps runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-live-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string recording = (folder / "sent.ts").string();

    const int ours = freePort();
    const int theirs = freePort();
    const std::string url = "udp://127.0.0.1:" + std::to_string(ours);
    const std::string reference = "udp://127.0.0.1:" + std::to_string(theirs);

    Samples drawn;
    Samples alone;
    std::atomic<bool> stop{false};

    // The reference receiver first: it waits for the stream.
    const std::string receive = "ffmpeg -hide_banner -v quiet -nostdin -fflags nobuffer -flags low_delay -probesize 500000 "
                                "-analyzeduration 0 -f mpegts -i '" + reference + "?timeout=2000000' -f rawvideo -pix_fmt gray -";
    FILE* decoded = ::popen(receive.c_str(), "r");
    std::thread referenceThread([&] { referenceReceiver(decoded, alone, stop); });

    LivePlayer player(url, LiveLossMode::Dim, nullptr);

    // One encoding goes to all three outputs, so both receivers decode the same pictures. There
    // are no B-frames, which would hold pictures back for reordering, and a key picture comes at
    // least every 30 pictures, once a second. The single quotes keep the shell from reading the
    // bars as pipes.
    const std::string send = "ffmpeg -hide_banner -v quiet -probesize 32 -analyzeduration 0 -fpsprobesize 0 -f rawvideo -pix_fmt yuv420p -s " + std::to_string(kWidth) + "x" +
                             std::to_string(kHeight) + " -r " + std::to_string(kFps) +
                             " -i pipe:0 -c:v libx264 -preset ultrafast -tune zerolatency -g 30 -bf 0 -flush_packets 1 -map 0:v "
                             "-f tee '[f=mpegts:omit_video_pes_length=0]" + url + "?pkt_size=1316|[f=mpegts:omit_video_pes_length=0]" + reference +
                             "?pkt_size=1316|[f=mpegts:omit_video_pes_length=0]" + recording + "'";
    FILE* encoder = ::popen(send.c_str(), "w");
    const auto started = std::chrono::steady_clock::now();
    std::thread producer([&] { produce(encoder, stop); });

    Compositor compositor({[] {}, [] { return 0.0; }, {}});
    compositor.initializeGL();
    compositor.setCanvasSize(kWidth, kHeight, 1.0);
    // Shared with the surface, so the loop can put each new frame into it without syncing the
    // surfaces again.
    auto picture = std::make_shared<VideoPicture>();
    SurfaceUpdate surface;
    surface.id = "live";
    surface.source = RenderSource::texture(picture, url, true);
    compositor.syncSurfaces({surface});

    // Negative means nothing has been drawn yet.
    double firstPicture = -1.0;
    std::vector<long> resident;
    auto nextSample = started + std::chrono::seconds(10);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / kDisplayHz));
    auto next = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < std::chrono::duration<double>(seconds)) {
        // Draws only when the player has a new picture. One that arrives just after a check waits
        // for the next, up to about 16.7 ms at 60 Hz.
        if (player.update().newFrame) {
            const auto frame = player.currentFrame();
            picture->setFrame(frame);
            compositor.markFrameAvailable(surface.id);
            compositor.render(output->framebuffer());
            // The GPU has to be done before the clock is read, or the sample would leave out part
            // of the drawing.
            output->gl().glFinish();
            const std::int64_t stamp = readStamp(frame->plane(0), frame->stride(0));
            if (stamp > 0) drawn.add((nowMicros() - stamp) / 1000.0);
            if (firstPicture < 0) firstPicture = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        }
        if (std::chrono::steady_clock::now() >= nextSample) {
            resident.push_back(residentKb());
            nextSample += std::chrono::seconds(10);
        }
        next += period;
        std::this_thread::sleep_until(next);
    }
    stop = true;
    // The producer must be gone before its pipe is closed, since it writes to that stream. Closing
    // it ends the encoder's input and waits for the process to exit.
    producer.join();
    ::pclose(encoder);
    // Its input gives up two seconds after the stream stops, and it ends.
    referenceThread.join();
    ::pclose(decoded);
    compositor.dispose();

    // Only now is the recording finished, and it has to be read before the folder is removed.
    const double decode = decodeSeconds(recording);
    std::filesystem::remove_all(folder);
    std::printf("Live input over UDP on the loopback, %d x %d at %d per second, %.0f s\n", kWidth, kHeight, kFps, seconds);
    std::printf("  first picture drawn %.2f s after the sender started\n", firstPicture);
    print("Velmora: made -> drawn (60 Hz display loop)", drawn);
    print("FFmpeg alone: made -> decoded on its pipe", alone);
    const double ours_ms = median(drawn);
    const double theirs_ms = median(alone);
    if (theirs_ms > 0) std::printf("  ratio Velmora / FFmpeg alone (medians): %.2f\n", ours_ms / theirs_ms);
    // Two frames at 60 Hz are 33.3 ms; with a decode time of 5 ms the goal is 38.3 ms.
    const double goal = 2.0 * 1000.0 / kDisplayHz + decode * 1000.0;
    std::printf("  decode of one picture: %.1f ms; goal 2 display frames + decode = %.1f ms; median above it by %.1f ms "
                "(encoding and sending included in both)\n",
                decode * 1000.0, goal, ours_ms - goal);
    std::printf("  pictures dropped for a newer one: %ld of %ld\n", player.framesDropped(), player.framesReceived());
    // A run that ends before the first sample, due after ten seconds, has no memory figures to
    // print.
    if (!resident.empty()) {
        const long low = *std::min_element(resident.begin(), resident.end());
        const long high = *std::max_element(resident.begin(), resident.end());
        std::printf("  resident memory: %ld MB at 10 s, %ld MB at the end, between %ld and %ld MB (%zu samples)\n",
                    resident.front() / 1024, resident.back() / 1024, low / 1024, high / 1024, resident.size());
    }
    return 0;
}
