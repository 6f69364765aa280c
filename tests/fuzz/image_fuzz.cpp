// Still images and mask images decoded from memory, by both routes: Qt's
// readers with FFmpeg behind them, and FFmpeg alone. A decoded picture must be
// what the loader promises the compositor: RGBA, as large as it says, within
// the decoding limits.

#include "fuzz_input.hpp"

#include "media/image_decoder.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QtGlobal>

using namespace velmora;

namespace {

// Pictures up to the decoding limits are legitimate, only slow: a few hundred
// bytes can announce 80 million pixels, which take seconds to decode (twice,
// under the sanitizers) and would eat the whole run. The limits themselves are
// the image decoder tests' business.
constexpr qint64 kLargestPictureFuzzed = 4'000'000;

bool announcesLargePicture(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    return size.isValid() && qint64{size.width()} * size.height() > kLargestPictureFuzzed;
}

void check(const ImageDecodeResult& result) {
    if (!result.decoded()) return;
    const QImage& image = result.image;
    if (image.format() != QImage::Format_RGBA8888) fuzz::finding("a decoded picture is not RGBA");
    if (image.size() != result.size || image.width() <= 0 || image.height() <= 0)
        fuzz::finding("a decoded picture's size disagrees with its pixels");
    if (image.width() > kMaxDecodedSide || image.height() > kMaxDecodedSide ||
        std::int64_t{image.width()} * image.height() > kMaxDecodedPixels)
        fuzz::finding("a decoded picture passes the decoding limits");
    fuzz::touchRows(image.constBits(), image.bytesPerLine(), image.height(), std::size_t(image.width()) * 4);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Qt's image plugins warn about every damaged file.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (announcesLargePicture(bytes)) return 0;
    check(decodeImageBytes(bytes));
    check(decodeImageBytesWithFfmpeg(bytes));
    return 0;
}
