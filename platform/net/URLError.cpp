/*
 * Builds URL-loading errors. make gives each one the domain, the code's fixed English description
 * and, when a URL is given, that URL's absolute string under kFailingURLStringKey.
 */
#include "platform/net/URLError.hpp"

namespace plat {

namespace {

// Returns string literals, so the text needs no freeing and lasts for the whole program.
const char* descriptionOf(int code)
{
    switch (code) {
    case URLError::kCancelled: return "cancelled";
    case URLError::kBadURL: return "bad URL";
    case URLError::kTimedOut: return "The request timed out.";
    case URLError::kUnsupportedURL: return "unsupported URL";
    case URLError::kCannotFindHost: return "A server with the specified hostname could not be found.";
    case URLError::kCannotConnectToHost: return "Could not connect to the server.";
    case URLError::kNetworkConnectionLost: return "The network connection was lost.";
    case URLError::kDNSLookupFailed: return "DNS lookup failed.";
    case URLError::kHTTPTooManyRedirects: return "too many HTTP redirects";
    case URLError::kResourceUnavailable: return "resource unavailable";
    case URLError::kNotConnectedToInternet: return "The Internet connection appears to be offline.";
    case URLError::kBadServerResponse: return "bad server response";
    case URLError::kUserCancelledAuthentication: return "The operation was cancelled.";
    case URLError::kUserAuthenticationRequired: return "user authentication required";
    case URLError::kCannotDecodeContentData: return "cannot decode content data";
    case URLError::kCannotParseResponse: return "cannot parse response";
    case URLError::kRequestBodyStreamExhausted: return "request body stream exhausted";
    case URLError::kDataLengthExceedsMaximum: return "resource exceeds maximum size";
    case URLError::kSecureConnectionFailed:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case URLError::kServerCertificateUntrusted: return "The certificate for this server is invalid.";
    // Codes not listed here, kUnknown among them, get this generic text.
    default: return "unknown error";
    }
}

}

Error URLError::make(int code, const std::optional<URL>& failingURL)
{
    // The description is always set. The failing-URL entry is added only when a URL is given, so
    // without one the userInfo holds a single key.
    Dictionary userInfo { { Error::kLocalizedDescriptionKey, descriptionOf(code) } };
    if (failingURL)
        userInfo.set(kFailingURLStringKey, failingURL->absoluteString());
    return Error(kDomain, code, std::move(userInfo));
}

}
