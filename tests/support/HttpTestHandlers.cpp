/*
 * Builds ready-made route behaviours for the test server: wrappers that put an inner handler
 * behind Basic or Digest credentials, a reply builder that serves byte ranges of a body, and a
 * gzip encoder. Each auth wrapper captures its settings by value in the lambda it returns, so the
 * handler carries its own expected header, or its own nonce and opaque, for as long as it lives. A
 * request that fails the check gets a challenge reply and never reaches the inner handler.
 */
#include "tests/support/HttpTestHandlers.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/TextEscaping.hpp"

#include <openssl/rand.h>
#include <zlib.h>

#include <map>

namespace lctest {

namespace {

// Twelve random bytes from OpenSSL, turned into text by plat::hexString; used as the Digest nonce
// and opaque of one handler.
std::string randomHex()
{
    plat::Data bytes(12);
    RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
    return plat::hexString(bytes);
}

// name=value and name="value" pairs after the scheme word.
std::map<std::string, std::string> digestParameters(std::string_view text)
{
    std::map<std::string, std::string> parameters;
    // Parsing starts at the first space, which skips the scheme word; text with no space yields an
    // empty map. For example, `Digest username="u", nc=00000001` gives username=u and nc=00000001.
    std::size_t i = text.find(' ');
    while (i != std::string_view::npos && i < text.size()) {
        // Skips separators between pairs, so both `a=1, b=2` and `a=1,b=2` parse the same way.
        while (i < text.size() && (text[i] == ' ' || text[i] == ','))
            ++i;
        std::size_t equals = text.find('=', i);
        if (equals == std::string_view::npos)
            break;
        std::string name(text.substr(i, equals - i));
        i = equals + 1;
        std::string value;
        // A quoted value runs to the next quote character, with no escape handling, and the cursor
        // moves past the closing quote.
        if (i < text.size() && text[i] == '"') {
            std::size_t close = text.find('"', i + 1);
            value = std::string(text.substr(i + 1, close - i - 1));
            i = close == std::string_view::npos ? text.size() : close + 1;
        } else {
            // An unquoted value runs to the next comma; when there is none, substr takes the rest
            // and i becomes npos, which ends the loop.
            std::size_t comma = text.find(',', i);
            value = std::string(text.substr(i, comma - i));
            i = comma;
        }
        // A repeated name keeps its last value.
        parameters[name] = value;
    }
    return parameters;
}

}

HttpTestHandler requireBasicAuth(std::string realm, std::string user, std::string password, HttpTestHandler inner,
    bool asProxy)
{
    // The check is a whole-string comparison with this text, so a differently cased scheme word or
    // extra spaces fail.
    std::string expected = "Basic " + plat::base64Encode(user + ":" + password);
    return [=](const HttpTestRequest& request) {
        // A missing header gives an empty optional, which never equals expected, so the request
        // falls through to the challenge.
        if (request.header(asProxy ? "Proxy-Authorization" : "Authorization") == expected)
            return inner(request);
        HttpTestReply reply = HttpTestReply::text("authentication needed", asProxy ? 407 : 401);
        reply.header(asProxy ? "Proxy-Authenticate" : "WWW-Authenticate", "Basic realm=\"" + realm + "\"");
        return reply;
    };
}

HttpTestHandler requireDigestAuth(std::string realm, std::string user, std::string password, HttpTestHandler inner)
{
    // Nonce and opaque are chosen once per handler, so every challenge it sends carries the same
    // pair and a client may answer later requests with them.
    std::string nonce = randomHex();
    std::string opaque = randomHex();
    return [=](const HttpTestRequest& request) {
        auto authorization = request.header("Authorization");
        if (authorization && authorization->rfind("Digest ", 0) == 0) {
            auto p = digestParameters(*authorization);
            // The expected response is MD5(HA1:nonce:nc:cnonce:auth:HA2); nc and cnonce are taken
            // from the client as given, and absent ones read as empty strings.
            std::string ha1 = plat::md5Hex(user + ":" + realm + ":" + password);
            std::string ha2 = plat::md5Hex(request.method + ":" + request.target);
            std::string expected = plat::md5Hex(ha1 + ":" + nonce + ":" + p["nc"] + ":" + p["cnonce"] + ":auth:" + ha2);
            // Every field must match; uri is compared with the raw request target, query included.
            if (p["username"] == user && p["realm"] == realm && p["nonce"] == nonce && p["opaque"] == opaque
                && p["uri"] == request.target && p["qop"] == "auth" && p["response"] == expected)
                return inner(request);
        }
        HttpTestReply reply = HttpTestReply::text("authentication needed", 401);
        reply.header("WWW-Authenticate",
            "Digest realm=\"" + realm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + nonce + "\", opaque=\"" + opaque + "\"");
        return reply;
    };
}

HttpTestReply rangeReply(const HttpTestRequest& request, const std::string& body)
{
    auto range = request.header("Range");
    // A missing header, a unit other than bytes, or a list of several ranges falls back to the
    // whole body with 200.
    if (!range || range->rfind("bytes=", 0) != 0 || range->find(',') != std::string::npos)
        return HttpTestReply::text(body, 200, "application/octet-stream");
    std::string byteRange = range->substr(6);
    std::size_t dash = byteRange.find('-');
    std::size_t size = body.size();
    std::size_t first = 0;
    // last starts at the final byte index; for an empty body it stays 0, but every range then
    // fails because first < size cannot hold.
    std::size_t last = size == 0 ? 0 : size - 1;
    bool valid = dash != std::string::npos;
    // Suffix form `-N` asks for the last N bytes: for a 10-byte body, `bytes=-3` gives first 7 and
    // last 9, and a suffix larger than the body covers all of it.
    if (valid && dash == 0) {
        std::size_t suffix = std::strtoul(byteRange.c_str() + 1, nullptr, 10);
        valid = suffix > 0 && size > 0;
        first = suffix >= size ? 0 : size - suffix;
    } else if (valid) {
        first = std::strtoul(byteRange.c_str(), nullptr, 10);
        // An open end (`first-`) keeps last at size - 1, and an explicit end past the body is
        // clamped: for 10 bytes, `bytes=4-20` serves 4-9.
        if (dash + 1 < byteRange.size())
            last = std::min(last, std::strtoul(byteRange.c_str() + dash + 1, nullptr, 10));
        valid = first < size && first <= last;
    }
    if (!valid) {
        HttpTestReply reply = HttpTestReply::text("", 416);
        reply.header("Content-Range", "bytes */" + std::to_string(size));
        return reply;
    }
    // Both ends are inclusive, so the length is last - first + 1.
    HttpTestReply reply = HttpTestReply::text(body.substr(first, last - first + 1), 206, "application/octet-stream");
    reply.header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
    return reply;
}

std::string gzipCompress(std::string_view bytes)
{
    z_stream stream {};
    // windowBits 15 + 16 makes zlib write a gzip header and trailer instead of a zlib wrapper.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Sizing the output by deflateBound plus a margin lets a single Z_FINISH call finish the
    // stream in one pass.
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // total_out is the compressed size; the buffer is trimmed to it.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}
