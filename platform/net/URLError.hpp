/*
 * Holds the URL-loading error domain, the userInfo key for the failing URL, and the named error
 * codes, all negative, that URLError::make turns into Error values.
 */
#pragma once

#include "platform/core/Error.hpp"
#include "platform/net/URL.hpp"

#include <optional>

namespace plat {

// The platform's URL-loading errors: domain "NSURLErrorDomain" and its codes.
struct URLError {
    // make puts this domain on every error it builds, so domain plus code identifies a failure.
    static constexpr const char* kDomain = "NSURLErrorDomain";
    // The key under which make stores the failing URL's absolute string, present only when a URL
    // was passed.
    static constexpr const char* kFailingURLStringKey = "NSErrorFailingURLStringKey";

    // Has no case of its own in make's description table, so it gets the generic text.
    static constexpr int kUnknown = -1;
    static constexpr int kCancelled = -999;
    static constexpr int kBadURL = -1000;
    static constexpr int kTimedOut = -1001;
    static constexpr int kUnsupportedURL = -1002;
    static constexpr int kCannotFindHost = -1003;
    static constexpr int kCannotConnectToHost = -1004;
    static constexpr int kNetworkConnectionLost = -1005;
    static constexpr int kDNSLookupFailed = -1006;
    static constexpr int kHTTPTooManyRedirects = -1007;
    static constexpr int kResourceUnavailable = -1008;
    static constexpr int kNotConnectedToInternet = -1009;
    static constexpr int kBadServerResponse = -1011;
    static constexpr int kUserCancelledAuthentication = -1012;
    static constexpr int kUserAuthenticationRequired = -1013;
    static constexpr int kCannotDecodeContentData = -1016;
    static constexpr int kCannotParseResponse = -1017;
    static constexpr int kRequestBodyStreamExhausted = -1021;
    static constexpr int kDataLengthExceedsMaximum = -1103;
    static constexpr int kSecureConnectionFailed = -1200;
    static constexpr int kServerCertificateUntrusted = -1202;

    // An error of the domain with the platform's description and, when
    // known, the failing URL.
    static Error make(int code, const std::optional<URL>& failingURL = std::nullopt);
};

}
