#pragma once

namespace plat {

// Errors of the capture and audio stand-ins.
inline constexpr const char* kCaptureErrorDomain = "CaptureErrorDomain";

enum CaptureErrorCode {
    // The device cannot be opened (gone, or held by someone else).
    kCaptureErrorDeviceNotAvailable = 1,
    // The device refused to be locked for configuration.
    kCaptureErrorDeviceLockedByAnotherClient = 2,
    kCaptureErrorUnknownCategory = 3,
};

}
