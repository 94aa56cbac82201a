#pragma once

#include "platform/core/Error.hpp"

// Told how a recording ended, when no completion or failure block is set.
class FxMovieWriterDelegate {
public:
    virtual ~FxMovieWriterDelegate() = default;
    virtual void movieRecordingCompleted() { }
    virtual void movieRecordingFailedWithError(const plat::Error& error) { }
};
