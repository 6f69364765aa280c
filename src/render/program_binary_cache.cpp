/*
 * Keeps linked GL programs on disk so that a later run can skip compiling them. load and store
 * both derive a key from the driver text and the two shader sources; its digest names the file and
 * is repeated inside it. load checks the whole file through readStored before giving the payload
 * to the driver, and deletes a file that fails; store writes what sealed lays out. Any failure
 * just means no cached program, never an exception raised here on purpose. One cache is installed
 * for the process, behind a lock.
 */
#include "render/program_binary_cache.hpp"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

#include <cstring>
#include <mutex>
#include <system_error>

namespace velmora {

namespace {

// File layout, integers little-endian:
//   magic "VLMPGB1\n" | u32 driver length | driver | 32-byte key digest |
//   u32 binary format | u32 payload length | payload | 32-byte payload SHA-256
constexpr char kMagic[] = "VLMPGB1\n";
// Leaves out the terminating zero of the literal, which is not written to the file.
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
constexpr std::size_t kDigestSize = 32;
// Far beyond any program of ours: a length past it is a damaged file.
constexpr quint32 kMaxPayload = 64u << 20;

std::mutex& installLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<ProgramBinaryCache>& installedCache() {
    static std::shared_ptr<ProgramBinaryCache> cache;
    return cache;
}

void appendU32(QByteArray& out, quint32 v) {
    // Shifting instead of copying memory makes the file the same on any byte order: 258 is written
    // as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

// Reads a u32 at `at`, advancing it; false past the end.
bool readU32(const QByteArray& in, qsizetype& at, quint32& v) {
    if (at + 4 > in.size()) return false;
    v = 0;
    // The step through unsigned char matters: a plain char may be signed, and a byte of 0x80 or
    // more would then set all the higher bits of v.
    for (int i = 0; i < 4; ++i) v |= static_cast<quint32>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 4;
    return true;
}

QByteArray sha256(const char* data, qsizetype size) {
    return QCryptographicHash::hash(QByteArrayView(data, size), QCryptographicHash::Sha256);
}

QString fileName(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

std::string glString(QOpenGLExtraFunctions& gl, GLenum name) {
    const auto* text = reinterpret_cast<const char*>(gl.glGetString(name));
    // glGetString returns null on error, which must not reach the std::string constructor.
    return text ? std::string(text) : std::string();
}

} // namespace

ProgramBinaryCache::ProgramBinaryCache(std::filesystem::path folder, std::string driverIdentity)
    : folder_(std::move(folder)), driverIdentity_(std::move(driverIdentity)) {}

// Walks the layout in order, checking that enough bytes remain before each comparison, and returns
// nothing at the first mismatch. The result holds an offset into data, not a copy, so data must
// outlive its use.
std::optional<ProgramBinaryCache::StoredBinary> ProgramBinaryCache::readStored(const QByteArray& data,
                                                                             std::string_view driver,
                                                                             std::string_view digest) {
    if (digest.size() != kDigestSize) return std::nullopt;
    if (data.size() < static_cast<qsizetype>(kMagicSize) || std::memcmp(data.constData(), kMagic, kMagicSize) != 0)
        return std::nullopt;
    qsizetype at = kMagicSize;
    quint32 driverLength = 0;
    if (!readU32(data, at, driverLength) || driverLength != driver.size() ||
        static_cast<qsizetype>(driverLength) > data.size() - at ||
        std::memcmp(data.constData() + at, driver.data(), driverLength) != 0)
        return std::nullopt;
    at += driverLength;
    if (static_cast<qsizetype>(kDigestSize) > data.size() - at ||
        std::memcmp(data.constData() + at, digest.data(), kDigestSize) != 0)
        return std::nullopt;
    at += kDigestSize;
    StoredBinary stored;
    if (!readU32(data, at, stored.format) || !readU32(data, at, stored.length)) return std::nullopt;
    // The rest must be exactly the payload and its hash, so both truncated files and trailing
    // bytes are turned away: a length of 100 requires 132 bytes left. The cap is tested as well,
    // which bounds the length before it is used.
    if (stored.length == 0 || stored.length > kMaxPayload ||
        data.size() - at != static_cast<qsizetype>(stored.length) + static_cast<qsizetype>(kDigestSize))
        return std::nullopt;
    stored.offset = at;
    if (sha256(data.constData() + at, stored.length) != QByteArrayView(data.constData() + at + stored.length, kDigestSize))
        return std::nullopt;
    return stored;
}

QByteArray ProgramBinaryCache::sealed(GLenum format, const QByteArray& binary, std::string_view driver,
                                      std::string_view digest) {
    QByteArray out;
    // The 128 covers the fixed parts, which come to 84 bytes: 8 of magic, three integers of 4, and
    // two digests of 32.
    out.reserve(binary.size() + static_cast<qsizetype>(driver.size()) + 128);
    out.append(kMagic, kMagicSize);
    appendU32(out, static_cast<quint32>(driver.size()));
    out.append(driver.data(), static_cast<qsizetype>(driver.size()));
    out.append(digest.data(), static_cast<qsizetype>(digest.size()));
    appendU32(out, format);
    appendU32(out, static_cast<quint32>(binary.size()));
    out.append(binary);
    out.append(sha256(binary.constData(), binary.size()));
    return out;
}

void ProgramBinaryCache::install(std::shared_ptr<ProgramBinaryCache> cache) {
    const std::lock_guard<std::mutex> hold(installLock());
    installedCache() = std::move(cache);
}

// Returns its own shared pointer, so a caller can go on using the cache even if another one is
// installed meanwhile.
std::shared_ptr<ProgramBinaryCache> ProgramBinaryCache::installed() {
    const std::lock_guard<std::mutex> hold(installLock());
    return installedCache();
}

bool ProgramBinaryCache::driverOffersBinaries(QOpenGLExtraFunctions& gl) {
    GLint formats = 0;
    gl.glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    return formats > 0;
}

ProgramBinaryCache::Key ProgramBinaryCache::keyFor(QOpenGLExtraFunctions& gl, const char* vertexSource,
                                                   const char* fragmentSource) const {
    Key key;
    // An identity given at construction replaces the one asked of the driver. Otherwise vendor,
    // renderer and version all count, so a driver update changes the digest and leads to another
    // file.
    key.driver = !driverIdentity_.empty() ? driverIdentity_
                                          : glString(gl, GL_VENDOR) + '\n' + glString(gl, GL_RENDERER) + '\n' +
                                                glString(gl, GL_VERSION);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Lengths first, so that no two different triples hash the same text.
    for (const std::string_view part : {std::string_view(key.driver), std::string_view(vertexSource), std::string_view(fragmentSource)}) {
        QByteArray length;
        appendU32(length, static_cast<quint32>(part.size()));
        hash.addData(length);
        hash.addData(QByteArrayView(part.data(), static_cast<qsizetype>(part.size())));
    }
    const QByteArray digest = hash.result();
    key.digest.assign(digest.constData(), static_cast<std::size_t>(digest.size()));
    return key;
}

std::filesystem::path ProgramBinaryCache::pathOf(const Key& key) const {
    // The 32-byte digest becomes 64 hex characters, which are valid in file names everywhere.
    const QByteArray hex = QByteArray(key.digest.data(), static_cast<qsizetype>(key.digest.size())).toHex();
    return folder_ / (hex.toStdString() + ".bin");
}

std::filesystem::path ProgramBinaryCache::fileFor(QOpenGLExtraFunctions& gl, const char* vertexSource,
                                                  const char* fragmentSource) const {
    return pathOf(keyFor(gl, vertexSource, fragmentSource));
}

// The error code overload keeps a failed removal from throwing; the drop is counted either way.
void ProgramBinaryCache::drop(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::remove(file, error);
    ++dropped_;
}

// Returns a program the caller then owns, or 0 to say it must be compiled from source.
GLuint ProgramBinaryCache::load(QOpenGLExtraFunctions& gl, const char* vertexSource, const char* fragmentSource) {
    if (folder_.empty() || !driverOffersBinaries(gl)) return 0;
    const Key key = keyFor(gl, vertexSource, fragmentSource);
    const std::filesystem::path path = pathOf(key);
    QFile file(fileName(path));
    if (!file.open(QIODevice::ReadOnly)) return 0; // none yet
    // The 4096 leaves ample room for the 84 bytes of fixed fields around the payload and driver
    // text.
    if (file.size() > static_cast<qint64>(kMaxPayload) + 4096 + static_cast<qint64>(key.driver.size())) {
        file.close();
        drop(path); // not one of ours: never read whole into memory
        return 0;
    }
    const QByteArray data = file.readAll();
    file.close();

    // Everything is checked before the driver sees a byte.
    const std::optional<StoredBinary> payload = readStored(data, key.driver, key.digest);
    if (!payload) {
        drop(path);
        return 0;
    }

    const GLuint program = gl.glCreateProgram();
    if (program == 0) return 0;
    gl.glProgramBinary(program, payload->format, data.constData() + payload->offset, static_cast<GLsizei>(payload->length));
    GLint linked = GL_FALSE;
    // glProgramBinary reports acceptance through the link status, as a normal link does.
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        // The driver refused it (updated since, or the binary is bad): never
        // trusted, compiled again by the caller.
        gl.glDeleteProgram(program);
        // A refused binary can leave errors queued, which a later glGetError elsewhere would take
        // for its own.
        while (gl.glGetError() != GL_NO_ERROR) {
        }
        ++refused_;
        drop(path);
        return 0;
    }
    ++loaded_;
    return program;
}

void ProgramBinaryCache::store(QOpenGLExtraFunctions& gl, GLuint program, const char* vertexSource,
                               const char* fragmentSource) {
    if (folder_.empty() || !driverOffersBinaries(gl)) return;
    GLint length = 0;
    gl.glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    // A length of 0 means the driver has no binary to give for this program.
    if (length <= 0 || static_cast<quint32>(length) > kMaxPayload) return;
    QByteArray payload(length, '\0');
    GLsizei written = 0;
    GLenum format = 0;
    gl.glGetProgramBinary(program, length, &written, &format, payload.data());
    if (written <= 0) {
        while (gl.glGetError() != GL_NO_ERROR) {
        }
        return;
    }
    // The driver may write less than it announced; trimming keeps the length and hash in the file
    // to the real bytes.
    payload.truncate(written);

    const Key key = keyFor(gl, vertexSource, fragmentSource);
    const QByteArray out = sealed(format, payload, key.driver, key.digest);

    std::error_code error;
    // The result is not looked at: if the folder could not be made, opening the file below fails
    // and store gives up.
    std::filesystem::create_directories(folder_, error);
    // QSaveFile writes to a temporary file and renames it on commit, so an interrupted write does
    // not leave half a file under the final name.
    QSaveFile file(fileName(pathOf(key)));
    if (!file.open(QIODevice::WriteOnly)) return;
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        return;
    }
    if (file.commit()) ++stored_;
}

} // namespace velmora
