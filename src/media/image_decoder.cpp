/*
 * Decodes the first picture of a file or byte array into RGBA, with Qt where it can and FFmpeg
 * otherwise. decode sniffs the format from the first bytes, tries decodeWithQt and goes on to
 * decodeWithFfmpeg only when that gives no verdict; a failure or an oversized picture found on the
 * Qt side is final. Both routes test the announced size before decoding and the real one after,
 * and check for truncated data in between. Existing paths that are neither regular files nor
 * directories are read into memory first, under the guard.
 */
#include "media/image_decoder.hpp"

#include "media/ffmpeg_util.hpp"
#include "media/guarded_file.hpp"
#include "media/image_truncation.hpp"
#include "media/picture_orientation.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTransform>
#include <QImageReader>
#include <QList>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio> // SEEK_SET, SEEK_CUR, SEEK_END
#include <cstring>
#include <memory>
#include <optional>

namespace velmora {
namespace {

// Enough for every signature, including an ISO media file type box with a
// long list of compatible brands.
constexpr qint64 sniffLength = 256;

ImageDecodeResult failed()
{
    return {};
}

ImageDecodeResult tooLarge(QSize announced)
{
    return {ImageDecodeResult::Status::TooLarge, {}, announced};
}

bool exceedsLimits(qint64 width, qint64 height)
{
    // Sides are tested first, so the product is only formed from sides within the limit. Zero
    // passes, as a container may not know its size yet; the decoded frame is tested again.
    return width > kMaxDecodedSide || height > kMaxDecodedSide || width * height > kMaxDecodedPixels;
}

bool startsWith(const QByteArray& head, qsizetype offset, const char* text)
{
    const qsizetype length = static_cast<qsizetype>(std::strlen(text));
    return head.size() >= offset + length && std::memcmp(head.constData() + offset, text, static_cast<size_t>(length)) == 0;
}

quint32 bigEndian32(const QByteArray& head, qsizetype offset)
{
    // No bounds check: the caller has to know that four bytes exist at `offset`. They are read as
    // unsigned so that bytes from 0x80 up do not turn negative.
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.constData() + offset);
    return (quint32{bytes[0]} << 24) | (quint32{bytes[1]} << 16) | (quint32{bytes[2]} << 8) | quint32{bytes[3]};
}

quint32 littleEndian32(const QByteArray& head, qsizetype offset)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.constData() + offset);
    return (quint32{bytes[3]} << 24) | (quint32{bytes[2]} << 16) | (quint32{bytes[1]} << 8) | quint32{bytes[0]};
}

// An ISO media file whose file type box names an AVIF brand, as major brand or
// among the compatible ones.
bool isAvifFileType(const QByteArray& head)
{
    if (head.size() < 16 || !startsWith(head, 4, "ftyp"))
        return false;
    // The box may be longer than the sniffed head, and brands past that are not seen.
    const qsizetype boxEnd = std::min<qsizetype>(bigEndian32(head, 0), head.size());
    if (startsWith(head, 8, "avif") || startsWith(head, 8, "avis"))
        return true;
    // Bytes 12 to 15 hold the minor version, so compatible brands start at 16. A 28-byte box has
    // three, at 16, 20 and 24.
    for (qsizetype brand = 16; brand + 4 <= boxEnd; brand += 4) {
        if (startsWith(head, brand, "avif") || startsWith(head, brand, "avis"))
            return true;
    }
    return false;
}

// "BM" alone is too weak a signature; the bitmap header's own size must also
// be one of the known ones.
bool isBmp(const QByteArray& head)
{
    // The bitmap header's size field lies at 14 to 17, hence at least 18 bytes.
    if (head.size() < 18 || !startsWith(head, 0, "BM"))
        return false;
    switch (littleEndian32(head, 14)) {
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124:
        return true;
    default:
        return false;
    }
}

QByteArray qtFormatName(ImageFileFormat format)
{
    switch (format) {
    case ImageFileFormat::Png: return "png";
    case ImageFileFormat::Jpeg: return "jpeg";
    case ImageFileFormat::Gif: return "gif";
    case ImageFileFormat::Bmp: return "bmp";
    case ImageFileFormat::WebP: return "webp";
    case ImageFileFormat::Avif: return "avif";
    case ImageFileFormat::Unknown: break;
    }
    return {};
}

bool qtReads(ImageFileFormat format)
{
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains(qtFormatName(format));
}

// Where the picture's bytes are: a file, or memory. Every open() gives a
// reader of its own at the start, so that the checks below never move the
// decoder's position.
class PictureInput {
public:
    static PictureInput file(const QString& path) { return PictureInput(path, {}); }
    static PictureInput memory(const QByteArray& bytes) { return PictureInput({}, bytes); }

    // Null when the file cannot be opened.
    std::unique_ptr<QIODevice> open() const
    {
        std::unique_ptr<QIODevice> device;
        if (inMemory_) {
            auto buffer = std::make_unique<QBuffer>();
            // QBuffer ignores setData once it is open, so the bytes go in first. They are shared
            // with bytes_, not copied.
            buffer->setData(bytes_);
            device = std::move(buffer);
        } else {
            device = std::make_unique<QFile>(path_);
        }
        if (!device->open(QIODevice::ReadOnly))
            return nullptr;
        return device;
    }

private:
    // A null path is what marks an input as memory, so memory() passes one and empty bytes stay a
    // valid, if undecodable, input.
    PictureInput(const QString& path, const QByteArray& bytes) : path_(path), bytes_(bytes), inMemory_(path.isNull()) {}

    QString path_;
    QByteArray bytes_;
    bool inMemory_;
};

bool endsTooSoon(const PictureInput& input, ImageFileFormat format)
{
    const std::unique_ptr<QIODevice> file = input.open();
    return !file || endsBeforeFirstPicture(*file, format);
}

// Nothing when Qt cannot read the file, or should not try: FFmpeg gets its turn.
std::optional<ImageDecodeResult> decodeWithQt(const PictureInput& input, QIODevice& file, ImageFileFormat format)
{
    QImageReader reader(&file, qtFormatName(format));
    reader.setAutoTransform(true);
    // Asked before any pixel is decoded. When the format gives no size here, both announced-size
    // tests are skipped and the test after reading has to catch it.
    const QSize announced = reader.size();
    if (announced.isValid() && exceedsLimits(announced.width(), announced.height()))
        return tooLarge(announced);
    // Comes after the size test, so a file both oversized and cut short is reported as too large.
    if (endsTooSoon(input, format))
        return failed();
    // Qt refuses pictures over its allocation limit (256 MiB unless the
    // program changes it); changing that limit is process-wide, so large
    // pictures go to FFmpeg instead.
    const qint64 limitBytes = qint64{QImageReader::allocationLimit()} << 20;
    // Four bytes a pixel: at 256 MiB, 8192 × 8192 fits exactly and stays with Qt, while one more
    // column goes to FFmpeg. A limit of 0 means none.
    if (announced.isValid() && limitBytes > 0 &&
        qint64{announced.width()} * announced.height() * 4 > limitBytes)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    if (exceedsLimits(image.width(), image.height()))
        return tooLarge(image.size());
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull())
        return failed();
    // Read before the move leaves the image empty; it is the size after any turn.
    const QSize size = image.size();
    return ImageDecodeResult{ImageDecodeResult::Status::Decoded, std::move(image), size};
}

// ---- FFmpeg ---------------------------------------------------------------

const char* demuxerName(ImageFileFormat format)
{
    // Naming the demuxer spares FFmpeg its own probing. AVIF is an ISO media file, which the mov
    // demuxer reads.
    switch (format) {
    case ImageFileFormat::Png: return "png_pipe";
    case ImageFileFormat::Jpeg: return "jpeg_pipe";
    case ImageFileFormat::Gif: return "gif";
    case ImageFileFormat::Bmp: return "bmp_pipe";
    case ImageFileFormat::WebP: return "webp_pipe";
    case ImageFileFormat::Avif: return "mov";
    case ImageFileFormat::Unknown: break;
    }
    return nullptr;
}

// The file, and the guard whose stop ends the reads.
struct GuardedDevice {
    // Neither pointer is owned; both must outlive the AVIOContext that carries this struct.
    // `guard` may be null.
    QIODevice* file;
    InputGuard* guard;
};

int readFromFile(void* opaque, uint8_t* buffer, int size)
{
    auto& device = *static_cast<GuardedDevice*>(opaque);
    // Asked before each read, so a stop takes effect between reads and not within one.
    if (device.guard && device.guard->interrupted())
        return AVERROR_EXIT;
    QIODevice* file = device.file;
    const qint64 read = file->read(reinterpret_cast<char*>(buffer), size);
    if (read < 0)
        return AVERROR(EIO);
    // FFmpeg wants the end of input as AVERROR_EOF, not as a count of zero.
    if (read == 0)
        return AVERROR_EOF;
    return static_cast<int>(read);
}

int64_t seekInFile(void* opaque, int64_t offset, int whence)
{
    QIODevice* file = static_cast<GuardedDevice*>(opaque)->file;
    // AVSEEK_FORCE is only a hint added to `whence` and has to go before the comparisons.
    // AVSEEK_SIZE asks for the length and moves nothing.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return file->size();
    qint64 target = 0;
    switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = file->pos() + offset; break;
    case SEEK_END: target = file->size() + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (target < 0 || !file->seek(target))
        return AVERROR(EINVAL);
    return target;
}

struct AvioDeleter {
    void operator()(AVIOContext* io) const
    {
        // avio_context_free leaves the buffer alone, and FFmpeg may have replaced the one first
        // allocated, so the current pointer is freed here.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct FormatDeleter {
    // With AVFMT_FLAG_CUSTOM_IO set, closing leaves `pb` to its own owner.
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleDeleter {
    void operator()(SwsContext* scale) const { sws_freeContext(scale); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

const AVCodec* findDecoder(AVCodecID id)
{
    // FFmpeg's own AV1 decoder needs hardware; pick a software one.
    if (id == AV_CODEC_ID_AV1) {
        for (const char* name : {"libdav1d", "libaom-av1"}) {
            if (const AVCodec* codec = avcodec_find_decoder_by_name(name))
                return codec;
        }
    }
    return avcodec_find_decoder(id);
}

// The first picture of the stream, or nothing.
FramePtr decodeFirstFrame(AVFormatContext& format, int streamIndex, AVCodecContext& codec)
{
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return nullptr;
    bool draining = false;
    for (;;) {
        // Receiving comes first: EAGAIN asks for another packet, and once draining, anything but a
        // picture means there is none.
        const int received = avcodec_receive_frame(&codec, frame.get());
        if (received == 0)
            break;
        if (received != AVERROR(EAGAIN) || draining)
            return nullptr;
        const int read = av_read_frame(&format, packet.get());
        // Any read failure counts as the end, an interruption included. The null packet then makes
        // the decoder hand out a picture it was still holding.
        if (read < 0) {
            draining = true;
            if (avcodec_send_packet(&codec, nullptr) < 0)
                return nullptr;
            continue;
        }
        if (packet->stream_index == streamIndex) {
            // A damaged first picture is a failure; skipping to a later one
            // would show a different picture.
            const int sent = avcodec_send_packet(&codec, packet.get());
            // Released before the result is looked at, so both outcomes leave the packet empty for
            // the next read.
            av_packet_unref(packet.get());
            if (sent < 0)
                return nullptr;
        } else {
            av_packet_unref(packet.get());
        }
    }
    // Decoders may return a damaged picture as a success and only flag it, so the flags decide.
    if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0)
        return nullptr;
    return frame;
}

// Full-range equivalents of the deprecated "J" formats, which swscale would
// otherwise warn about.
AVPixelFormat withoutJpegRange(AVPixelFormat format, bool& fullRange)
{
    // `fullRange` is only ever raised, so the value the caller took from the frame survives for
    // other formats.
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

QImage toRgba(FramePtr frame)
{
    const int width = frame->width;
    const int height = frame->height;
    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source = withoutJpegRange(static_cast<AVPixelFormat>(frame->format), fullRange);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(source);
    if (!descriptor)
        return {};
    // Source and target sizes are equal: this converts the pixel format and scales nothing but
    // subsampled chroma.
    std::unique_ptr<SwsContext, ScaleDeleter> scale(
        sws_getContext(width, height, source, width, height, AV_PIX_FMT_RGBA,
                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!scale)
        return {};
    // RGB and palette sources have no YUV matrix to set. For the rest, the 1 after the target's
    // coefficients means full-range output, and 0, 1 << 16, 1 << 16 are neutral brightness,
    // contrast and saturation in 16.16 fixed point.
    if ((descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) == 0) {
        const int colorSpace = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace;
        sws_setColorspaceDetails(scale.get(), sws_getCoefficients(colorSpace), fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    // swscale writes into its own padded, aligned buffer; the picture is
    // copied out row by row.
    FramePtr rgba(av_frame_alloc());
    if (!rgba)
        return {};
    rgba->format = AV_PIX_FMT_RGBA;
    rgba->width = width;
    rgba->height = height;
    if (av_frame_get_buffer(rgba.get(), 0) < 0)
        return {};
    if (sws_scale(scale.get(), frame->data, frame->linesize, 0, height, rgba->data, rgba->linesize) != height)
        return {};
    // The source is no longer needed; letting it go before the QImage is allocated lowers the peak
    // memory.
    frame.reset();
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    // Only the pixels are copied, since a line may be padded: 101 pixels are 404 bytes, however
    // long linesize is. The ptrdiff_t product keeps large pictures from overflowing int.
    const auto rowBytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), rgba->data[0] + static_cast<ptrdiff_t>(y) * rgba->linesize[0], rowBytes);
    return image;
}

} // namespace

// Goes by content, never by file name; a head too short for a signature falls through to Unknown.
// Bytes 4 to 7 of a RIFF file are its length and are not compared.
ImageFileFormat detectImageFileFormat(const QByteArray& head)
{
    if (startsWith(head, 0, "\x89PNG\r\n\x1a\n"))
        return ImageFileFormat::Png;
    if (startsWith(head, 0, "\xff\xd8\xff"))
        return ImageFileFormat::Jpeg;
    if (startsWith(head, 0, "GIF87a") || startsWith(head, 0, "GIF89a"))
        return ImageFileFormat::Gif;
    if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WEBP"))
        return ImageFileFormat::WebP;
    if (isBmp(head))
        return ImageFileFormat::Bmp;
    if (isAvifFileType(head))
        return ImageFileFormat::Avif;
    return ImageFileFormat::Unknown;
}

namespace {

ImageDecodeResult decodeWithFfmpeg(const PictureInput& input, InputGuard* guard);

ImageDecodeResult decode(const PictureInput& input, InputGuard* guard)
{
    {
        // The block closes this reader before decodeWithFfmpeg opens its own. The peek below
        // leaves the position at the start, where Qt needs it.
        const std::unique_ptr<QIODevice> file = input.open();
        if (!file)
            return failed();
        const ImageFileFormat format = detectImageFileFormat(file->peek(sniffLength));
        if (format == ImageFileFormat::Unknown)
            return failed();
        if (qtReads(format)) {
            if (std::optional<ImageDecodeResult> result = decodeWithQt(input, *file, format))
                return *std::move(result);
        }
    }
    return decodeWithFfmpeg(input, guard);
}

// Mirrored, then turned counter-clockwise (Qt turns clockwise for positive angles).
QImage orientImage(const QImage& image, PictureOrientation orientation)
{
    if (orientation.identity())
        return image;
    // The order matters, as a mirror after a quarter turn would give another picture. One quarter
    // turn is rotate(-90) and swaps width and height. A null image stays null through both steps.
    QImage out = orientation.mirror ? image.mirrored(true, false) : image;
    if (orientation.quarterTurns != 0)
        out = out.transformed(QTransform().rotate(-90.0 * orientation.quarterTurns));
    return out;
}

// How the picture FFmpeg decoded is turned upright.
PictureOrientation ffmpegPictureOrientation(const PictureInput& input, ImageFileFormat format, const AVStream& stream,
                                            const AVFrame& frame)
{
    // The frame's matrix wins over the stream's, and the file's own metadata is only searched when
    // neither gives one. A matrix is nine 32-bit values, 36 bytes.
    if (const AVFrameSideData* side = av_frame_get_side_data(&frame, AV_FRAME_DATA_DISPLAYMATRIX);
        side && side->size >= static_cast<int>(9 * sizeof(int32_t)))
        return PictureOrientation::fromDisplayMatrix(reinterpret_cast<const int32_t*>(side->data));
    if (const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
        return PictureOrientation::fromDisplayMatrix(reinterpret_cast<const int32_t*>(matrix));
    if (format != ImageFileFormat::Jpeg && format != ImageFileFormat::Avif)
        return {};
    // A fresh reader, since the demuxer has moved the other one; only its first MiB is searched.
    const std::unique_ptr<QIODevice> file = input.open();
    if (!file)
        return {};
    // EXIF sits before the pictures, and an AVIF's meta box before its data.
    const QByteArray head = file->read(1 << 20);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(head.constData()),
                                              static_cast<std::size_t>(head.size()));
    if (format == ImageFileFormat::Jpeg)
        return PictureOrientation::fromExif(jpegExifOrientation(bytes));
    return heifOrientation(bytes);
}

ImageDecodeResult decodeWithFfmpeg(const PictureInput& input, InputGuard* guard)
{
    ffmpeg::silenceLogs();
    const std::unique_ptr<QIODevice> device = input.open();
    if (!device)
        return failed();
    QIODevice& file = *device;
    // Sniffed again because decodeImageWithFfmpeg comes here without passing decode. Unknown
    // formats have no demuxer name and end here.
    const ImageFileFormat fileFormat = detectImageFileFormat(file.peek(sniffLength));
    const char* demuxer = demuxerName(fileFormat);
    const AVInputFormat* inputFormat = demuxer ? av_find_input_format(demuxer) : nullptr;
    if (!inputFormat)
        return failed();

    constexpr int ioBufferSize = 64 * 1024;
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
    if (!ioBuffer)
        return failed();
    // Declared before `io`, whose callbacks point to it, so it is destroyed after it.
    GuardedDevice guarded{&file, guard};
    std::unique_ptr<AVIOContext, AvioDeleter> io(
        avio_alloc_context(ioBuffer, ioBufferSize, 0, &guarded, readFromFile, nullptr, seekInFile));
    if (!io) {
        av_free(ioBuffer);
        return failed();
    }
    AVFormatContext* rawFormat = avformat_alloc_context();
    if (!rawFormat)
        return failed();
    // Set before opening: the custom I/O and the interrupt callback have to be in place for the
    // first read.
    rawFormat->pb = io.get();
    rawFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    rawFormat->interrupt_callback = ffmpeg::interruptCallback(guard);
    if (avformat_open_input(&rawFormat, nullptr, inputFormat, nullptr) < 0)
        return failed(); // the context is freed on failure
    // Declared after `io`, so closed before it: the demuxer reads through it.
    std::unique_ptr<AVFormatContext, FormatDeleter> format(rawFormat);

    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex < 0)
        return failed();
    const AVCodecParameters* parameters = format->streams[streamIndex]->codecpar;
    if (exceedsLimits(parameters->width, parameters->height))
        return tooLarge(QSize(parameters->width, parameters->height));
    if (endsTooSoon(input, fileFormat))
        return failed();
    const AVCodec* decoder = findDecoder(parameters->codec_id);
    if (!decoder)
        return failed();
    std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0)
        return failed();
    // Decoders refuse larger pictures before allocating them.
    codec->max_pixels = kMaxDecodedPixels;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return failed();

    FramePtr frame = decodeFirstFrame(*format, streamIndex, *codec);
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return failed();
    // The decoded size may differ from the one in the container, so it is tested by itself.
    if (exceedsLimits(frame->width, frame->height))
        return tooLarge(QSize(frame->width, frame->height));
    // Read before the next line moves the frame away, since its side data may hold the matrix.
    const PictureOrientation orientation = ffmpegPictureOrientation(input, fileFormat, *format->streams[streamIndex], *frame);
    QImage image = orientImage(toRgba(std::move(frame)), orientation);
    if (image.isNull())
        return failed();
    // Taken after turning: a 4000 × 3000 frame with one quarter turn is reported as 3000 × 4000.
    const QSize size = image.size();
    return {ImageDecodeResult::Status::Decoded, std::move(image), size};
}

// A pipe or device is read whole first: Qt's reader would wait for ever on
// one that never answers. Nothing when `path` is a regular file (or none);
// empty bytes when it could not be read, `stalled` set when it stopped
// answering.
std::optional<QByteArray> readUnlessRegular(const QString& path, InputGuard* guard, bool& stalled)
{
    const QFileInfo info(path);
    // Missing paths and directories are left to the normal route, where they fail to open.
    if (!info.exists() || info.isFile() || info.isDir())
        return std::nullopt;
    InputGuard own;
    // The local guard serves callers that pass none, so that timedOut() can be asked either way.
    InputGuard& used = guard ? *guard : own;
    const auto bytes = readWholeFile(path.toStdString(), used, kMaxDecodedPixels);
    stalled = used.timedOut();
    if (!bytes)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
}

ImageDecodeResult unreadable(bool stalled)
{
    ImageDecodeResult result;
    if (stalled)
        result.status = ImageDecodeResult::Status::Stalled;
    return result;
}

} // namespace

ImageDecodeResult decodeImage(const QString& path)
{
    return decodeImage(path, nullptr);
}

ImageDecodeResult decodeImageWithFfmpeg(const QString& path)
{
    return decodeImageWithFfmpeg(path, nullptr);
}

ImageDecodeResult decodeImage(const QString& path, InputGuard* guard)
{
    bool stalled = false;
    // An optional holding empty bytes still counts as true here: it means a pipe or device that
    // gave nothing, not a regular file.
    if (const auto bytes = readUnlessRegular(path, guard, stalled))
        return bytes->isEmpty() ? unreadable(stalled) : decode(PictureInput::memory(*bytes), guard);
    return decode(PictureInput::file(path), guard);
}

ImageDecodeResult decodeImageWithFfmpeg(const QString& path, InputGuard* guard)
{
    bool stalled = false;
    if (const auto bytes = readUnlessRegular(path, guard, stalled))
        return bytes->isEmpty() ? unreadable(stalled) : decodeWithFfmpeg(PictureInput::memory(*bytes), guard);
    return decodeWithFfmpeg(PictureInput::file(path), guard);
}

ImageDecodeResult decodeImageBytes(const QByteArray& bytes)
{
    // Memory cannot stall, so no guard is needed; empty bytes match no signature and fail.
    return decode(PictureInput::memory(bytes), nullptr);
}

ImageDecodeResult decodeImageBytesWithFfmpeg(const QByteArray& bytes)
{
    return decodeWithFfmpeg(PictureInput::memory(bytes), nullptr);
}

} // namespace velmora
