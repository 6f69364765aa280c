// A file of the shader cache read back from memory, before any of it would
// reach the driver.
//
// A file counts only for the driver and key digest written inside it and with
// a good payload checksum, which a fuzzer would hardly ever forge. So each
// input is read twice: as it is, against the driver and digest its own header
// names; then the bytes past the header are sealed as a binary for a fixed
// driver and digest, which must read back exactly as they went in.

#include "fuzz_input.hpp"

#include "render/program_binary_cache.hpp"

#include <cstring>
#include <string>

using namespace velmora;

namespace {

// The driver and digest a file names, as far as it has them.
void readAsItIs(const QByteArray& file) {
    if (file.size() < 12) return;
    quint32 driverLength = 0;
    for (int k = 0; k < 4; ++k) driverLength |= static_cast<quint32>(static_cast<unsigned char>(file[8 + k])) << (8 * k);
    if (driverLength > static_cast<quint32>(file.size()) - 12) return;
    const std::string driver(file.constData() + 12, driverLength);
    const qsizetype digestAt = 12 + static_cast<qsizetype>(driverLength);
    if (file.size() - digestAt < 32) return;
    const std::string digest(file.constData() + digestAt, 32);
    if (const auto stored = ProgramBinaryCache::readStored(file, driver, digest)) {
        if (stored->offset < 0 || stored->offset + static_cast<qsizetype>(stored->length) > file.size())
            fuzz::finding("a binary that lies outside its file");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readAsItIs(file);

    const std::string driver = "Fuzz vendor\nFuzz renderer\n3.3 (Core Profile)";
    const std::string digest(32, '\x5a');
    const QByteArray binary = file.mid(std::min<qsizetype>(file.size(), 64));
    const QByteArray sealed = ProgramBinaryCache::sealed(0x8740, binary, driver, digest);
    const auto stored = ProgramBinaryCache::readStored(sealed, driver, digest);
    if (binary.isEmpty()) {
        if (stored) fuzz::finding("an empty binary was taken");
        return 0;
    }
    if (!stored) fuzz::finding("a sealed binary did not read back");
    if (stored->format != 0x8740 || sealed.mid(stored->offset, stored->length) != binary)
        fuzz::finding("a sealed binary read back changed");
    if (ProgramBinaryCache::readStored(sealed, driver, std::string(32, '\x00')))
        fuzz::finding("a binary was taken for another key");
    return 0;
}
