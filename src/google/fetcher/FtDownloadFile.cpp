/*
 * Saves a download in a temporary file opened with a raw POSIX descriptor, then moves it to its
 * final path. create opens the file. write appends at an offset the object tracks itself. truncate
 * resets both the file and that offset. moveIntoPlace renames the file, or, across file systems,
 * copies it beside the destination and renames the copy. Every failure is reported through an
 * optional error out-parameter.
 */
#include "src/google/fetcher/FtDownloadFile.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Leaves `out` untouched when the caller passed null, so any error argument in this file may be
// omitted.
void setError(plat::Error* out, plat::Error error)
{
    if (out)
        *out = std::move(error);
}

}

fs::path FtDownloadFile::makeTemporaryPath()
{
    static std::atomic<unsigned> counter { 0 };
    // The counter keeps paths from one process apart even if two random values agree, and the
    // random part keeps processes apart; the third call gives "gtmhttpfetcher_3_" followed by a
    // random number.
    unsigned number = ++counter;
    unsigned random = std::random_device {}();
    return plat::temporaryDirectory() / plat::format("gtmhttpfetcher_%u_%u", number, random);
}

std::unique_ptr<FtDownloadFile> FtDownloadFile::create(const fs::path& path, plat::Error* error)
{
    // O_TRUNC empties a file already at the path. O_CLOEXEC keeps the descriptor out of child
    // processes.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        setError(error, plat::posixError(errno, path));
        return nullptr;
    }
    return std::unique_ptr<FtDownloadFile>(new FtDownloadFile(descriptor, path));
}

FtDownloadFile::~FtDownloadFile()
{
    close();
}

bool FtDownloadFile::write(const plat::Data& bytes, plat::Error* error)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        // Writes at m_offset, not at the descriptor's own position, so truncate only has to reset
        // m_offset. A short write loops for the rest, and EINTR retries the same call.
        ssize_t count = ::pwrite(m_descriptor, bytes.data() + written, bytes.size() - written, off_t(m_offset));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // After close the descriptor is -1, and that is reported as EBADF.
            setError(error, plat::posixError(m_descriptor < 0 ? EBADF : errno, m_path));
            return false;
        }
        written += std::size_t(count);
        m_offset += std::uint64_t(count);
    }
    return true;
}

bool FtDownloadFile::truncate(plat::Error* error)
{
    if (::ftruncate(m_descriptor, 0) != 0) {
        setError(error, plat::posixError(errno, m_path));
        return false;
    }
    m_offset = 0;
    return true;
}

bool FtDownloadFile::replaceContents(const plat::Data& bytes, plat::Error* error)
{
    return truncate(error) && write(bytes, error);
}

void FtDownloadFile::close()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

bool FtDownloadFile::moveIntoPlace(const fs::path& source, const fs::path& destination, plat::Error* error)
{
    // On one file system, rename replaces the destination in one step; EXDEV means the two paths
    // are on different file systems.
    if (::rename(source.c_str(), destination.c_str()) == 0)
        return true;
    if (errno != EXDEV) {
        setError(error, plat::posixError(errno, destination));
        return false;
    }
    // The copy lands next to the destination, so the final rename stays on one file system; the
    // random suffix keeps it from meeting another download's copy.
    fs::path beside = destination;
    beside += plat::format(".download-%u", unsigned(std::random_device {}()));
    std::error_code copyError;
    fs::copy_file(source, beside, fs::copy_options::overwrite_existing, copyError);
    if (!copyError && ::rename(beside.c_str(), destination.c_str()) == 0) {
        fs::remove(source, copyError);
        return true;
    }
    // A copy error wins; otherwise errno comes from the failed rename. The copy beside the
    // destination is removed either way.
    int code = copyError ? copyError.value() : errno;
    fs::remove(beside, copyError);
    setError(error, plat::posixError(code, destination));
    return false;
}
