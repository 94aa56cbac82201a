#pragma once

#include "platform/net/Stream.hpp"

#include <cstddef>
#include <cstdint>

namespace plat {

// A stream of bytes to write, such as the producing end of a request body.
// write() answers the count the stream took; 0 or less means it took nothing
// (see error()). A scheduled stream tells its delegate OpenCompleted, then
// HasSpaceAvailable whenever a write can take bytes again, or ErrorOccurred.
class OutputStream : public Stream {
public:
    virtual std::int64_t write(const std::uint8_t* buffer, std::size_t length) = 0;
    virtual bool hasSpaceAvailable() const = 0;
};

}
