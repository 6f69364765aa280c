#include "host/key_value_store.hpp"

#include "host/data_folder.hpp"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <chrono>
#include <string>
#include <system_error>
#include <utility>

namespace velmora {
namespace {

constexpr std::string_view fileNamePrefix = "kv_";

// Keeps names well under the usual 255-byte limit on one path component.
constexpr std::size_t maxEncodedLength = 160;
constexpr std::size_t keptEncodedLength = 80;

// A temporary file this old is no write in progress. Even if it were, removing
// it would only make that write fail, never damage a stored value.
constexpr auto staleTemporaryAge = std::chrono::minutes(10);

bool keptAsIs(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '_' || byte == '-';
}

std::filesystem::path storageFolder()
{
    const std::filesystem::path base = dataFolder();
    return base.empty() ? std::filesystem::path{} : base / "storage";
}

bool isAsciiAlphanumeric(std::filesystem::path::value_type c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// QSaveFile names its temporary file after the target, plus '.' and six
// letters or digits. A writer killed between creating that file and renaming
// it leaves it behind, and nothing else would ever remove it. Key files never
// contain a '.', so the pattern cannot match one.
bool isTemporaryFileName(const std::filesystem::path::string_type& name)
{
    const auto prefix = std::filesystem::path(std::string(fileNamePrefix)).native();
    if (name.size() < prefix.size() + 7 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::size_t dot = name.size() - 7;
    if (name[dot] != '.' || name.find('.') != dot)
        return false;
    for (std::size_t i = dot + 1; i < name.size(); ++i) {
        if (!isAsciiAlphanumeric(name[i]))
            return false;
    }
    return true;
}

void removeStaleTemporaryFiles(const std::filesystem::path& folder)
{
    const auto now = std::filesystem::file_time_type::clock::now();
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!isTemporaryFileName(entry->path().filename().native()))
            continue;
        std::error_code ignored;
        if (!entry->is_regular_file(ignored))
            continue;
        const auto modified = entry->last_write_time(ignored);
        if (!ignored && now - modified >= staleTemporaryAge)
            std::filesystem::remove(entry->path(), ignored);
    }
}

}  // namespace

KeyValueStore::KeyValueStore() : folder_(storageFolder()) {}

KeyValueStore::KeyValueStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::string KeyValueStore::fileNameForKey(std::string_view key)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";

    std::string encoded;
    encoded.reserve(key.size() * 3);
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptAsIs(byte)) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(hexDigits[byte >> 4]);
            encoded.push_back(hexDigits[byte & 0x0F]);
        }
    }

    if (encoded.size() > maxEncodedLength) {
        // '~' never appears in an encoded key, so these names cannot meet a
        // short key's name. Cut at a whole escape so the kept part stays
        // readable.
        std::size_t cut = keptEncodedLength;
        if (encoded[cut - 1] == '%')
            cut -= 1;
        else if (encoded[cut - 2] == '%')
            cut -= 2;
        const QByteArray digest = QCryptographicHash::hash(
            QByteArray::fromRawData(key.data(), static_cast<qsizetype>(key.size())),
            QCryptographicHash::Sha256);
        encoded.resize(cut);
        encoded.push_back('~');
        encoded += digest.toHex().toStdString();
    }

    return std::string(fileNamePrefix) + encoded;
}

std::filesystem::path KeyValueStore::pathForKey(std::string_view key) const
{
    return folder_ / fileNameForKey(key);
}

std::optional<std::string> KeyValueStore::read(std::string_view key) const
{
    if (folder_.empty())
        return std::nullopt;
    QFile file(toQString(pathForKey(key)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes.toStdString();
}

bool KeyValueStore::write(std::string_view key, std::string_view value)
{
    if (folder_.empty())
        return false;
    if (!QDir().mkpath(toQString(folder_)))
        return false;

    // QSaveFile writes a temporary file beside the target, syncs it and
    // renames it over the target on commit; it never falls back to writing
    // the target in place unless asked to.
    QSaveFile file(toQString(pathForKey(key)));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto size = static_cast<qint64>(value.size());
    if (file.write(value.data(), size) != size) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    removeStaleTemporaryFiles(folder_);
    return true;
}

bool KeyValueStore::remove(std::string_view key)
{
    if (folder_.empty())
        return true;
    const std::filesystem::path path = pathForKey(key);
    std::error_code error;
    // A missing entry, or a folder path that runs through a plain file, holds
    // no key. A folder in the key's place is not ours to delete.
    const std::filesystem::file_type type = std::filesystem::symlink_status(path, error).type();
    if (type == std::filesystem::file_type::not_found)
        return true;
    if (type == std::filesystem::file_type::directory || error)
        return false;
    std::filesystem::remove(path, error);  // gone meanwhile is no error
    return !error;
}

}  // namespace velmora
