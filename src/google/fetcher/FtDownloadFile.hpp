#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>

// The temporary file a fetch downloads into before it is moved to its
// final path, so an old file there is only replaced by a complete new one.
class FtDownloadFile {
public:
    // A fresh temporary path in the platform's temporary folder.
    static std::filesystem::path makeTemporaryPath();
    // Creates (or empties) the file and opens it for writing.
    static std::unique_ptr<FtDownloadFile> create(const std::filesystem::path& path, plat::Error* error);
    ~FtDownloadFile();
    FtDownloadFile(const FtDownloadFile&) = delete;
    FtDownloadFile& operator=(const FtDownloadFile&) = delete;

    // Failures are errors of the POSIX domain.
    bool write(const plat::Data& bytes, plat::Error* error);
    // Empties the file and writes from the start.
    bool truncate(plat::Error* error);
    bool replaceContents(const plat::Data& bytes, plat::Error* error);
    std::uint64_t offset() const { return m_offset; }
    void close();

    // Puts the finished file at `destination` in one step, replacing what is
    // there; across file systems it is copied beside it first.
    static bool moveIntoPlace(const std::filesystem::path& source, const std::filesystem::path& destination,
        plat::Error* error);

private:
    FtDownloadFile(int descriptor, std::filesystem::path path)
        : m_descriptor(descriptor)
        , m_path(std::move(path))
    {
    }

    int m_descriptor { -1 };
    std::filesystem::path m_path;
    std::uint64_t m_offset { 0 };
};
