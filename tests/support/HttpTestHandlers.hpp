#pragma once

#include "tests/support/HttpTestServer.hpp"

#include <string>
#include <string_view>

namespace lctest {

// Ready-made behaviours for HttpTestServer routes.

// 401 with a Basic challenge for `realm` unless the request carries this
// user and password; then `inner` answers. As a proxy: 407 with
// "Proxy-Authenticate", checking "Proxy-Authorization".
HttpTestHandler requireBasicAuth(std::string realm, std::string user, std::string password, HttpTestHandler inner,
    bool asProxy = false);

// 401 with a Digest challenge (MD5, qop "auth", a nonce and opaque of its
// own) unless the request answers it correctly for its method and target.
HttpTestHandler requireDigestAuth(std::string realm, std::string user, std::string password, HttpTestHandler inner);

// A "Range: bytes=first-last" (or "first-", or "-suffix") request gets 206
// with "Content-Range"; an unsatisfiable range 416; no range the whole body.
HttpTestReply rangeReply(const HttpTestRequest& request, const std::string& body);

// The bytes in gzip format.
std::string gzipCompress(std::string_view bytes);

}
