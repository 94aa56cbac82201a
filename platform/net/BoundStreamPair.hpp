#pragma once

#include "platform/net/InputStream.hpp"
#include "platform/net/OutputStream.hpp"

#include <cstddef>
#include <memory>

namespace plat {

// Two streams joined by a connected pair of local stream sockets: what is
// written to `output` is read from `input`, so a body can be produced on the
// run loop while the network thread reads it. Each stream closes its own
// socket when it is closed; closing the writing end is the reader's end of
// stream.
struct BoundStreamPair {
    std::shared_ptr<InputStream> input;
    std::shared_ptr<OutputStream> output;
};

// Both streams null when the socket pair cannot be made. The sockets keep
// the system's buffer sizes: `bufferSize` is accepted for callers that name
// one and not otherwise used.
BoundStreamPair createBoundStreamPair(std::size_t bufferSize);

}
