#pragma once

#include "platform/net/Stream.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace plat {

// A stream of bytes to read, such as a request body. read() returns the
// count read, 0 at the end, or -1 on error (see error()).
class InputStream : public Stream {
public:
    static std::shared_ptr<InputStream> createWithData(Data data);
    // Fails at open() when the file cannot be opened.
    static std::shared_ptr<InputStream> createWithFile(std::filesystem::path path);

    virtual std::int64_t read(std::uint8_t* buffer, std::size_t maxLength) = 0;
    // Direct access to buffered bytes, where a stream has them; none by default.
    virtual bool getBuffer(const std::uint8_t** buffer, std::size_t* length) { return false; }
    virtual bool hasBytesAvailable() const = 0;
    // A descriptor that polls readable once bytes (or the end) are there, for
    // a reader that waits on descriptors; -1 when the stream has none.
    virtual int readinessDescriptor() const { return -1; }
};

}
