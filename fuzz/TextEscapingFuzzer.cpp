// Every escaping and Base64 function on arbitrary bytes, and the round trips
// that must give the input back.
#include "FuzzSupport.hpp"

#include "platform/core/TextEscaping.hpp"

#include <string>

namespace {

// Lets decoded Data be compared with the input as characters without copying.
std::string_view bytesOf(const plat::Data& data)
{
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

}

// Every decoder first receives the raw input only to exercise it, without a result check. Base64
// round trips are then checked for any bytes. Percent and form round trips are checked only for
// valid UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::QuietLog quiet;
    const auto input = fuzz::text(data, size);

    // Readers of escaped text take anything.
    (void)plat::percentUnescape(input);
    (void)plat::formUnescape(input);
    (void)plat::percentReencodeUnreserved(input);
    (void)plat::formQueryDictionary(input);
    (void)plat::oauthTokenResponseDictionary(input);
    (void)plat::base64DecodeLenient(input);
    (void)plat::base64DecodeSkippingWhitespaceAndPadding(input);
    (void)plat::base64DecodeCheckingPadding(input);
    (void)plat::percentEscapeInEncodingForcingReserved(input, 4);
    (void)plat::percentEscapeInEncodingForcingReserved(input, 5);

    // Base64 of any bytes reads back as those bytes, by every reader.
    const std::string encoded = plat::base64Encode(input);
    fuzz::check(bytesOf(plat::base64DecodeLenient(encoded)) == input, "lenient Base64 round trip", input);
    auto strict = plat::base64DecodeSkippingWhitespaceAndPadding(plat::base64Encode(input, 76));
    fuzz::check(strict && bytesOf(*strict) == input, "Base64 in lines round trip", input);
    auto padded = plat::base64DecodeCheckingPadding(plat::base64EncodeInLines(input, 64));
    fuzz::check(padded && bytesOf(*padded) == input, "padded Base64 round trip", input);
    // capacity goes in as the buffer's size and, after a true return, is read as the length of the
    // encoded text.
    char buffer[512];
    std::size_t capacity = sizeof buffer;
    // When the call returns false, nothing is decoded or checked.
    if (plat::base64EncodeIntoBuffer(input, buffer, capacity)) {
        auto fromBuffer = plat::base64DecodeCheckingPadding(std::string_view(buffer, capacity));
        fuzz::check(fromBuffer && bytesOf(*fromBuffer) == input, "Base64 from a buffer round trip", input);
    }

    // Escaped UTF-8 text unescapes to itself.
    if (!plat::isValidUtf8(input))
        return 0;
    for (const std::string& escaped :
        { plat::percentEscape(input), plat::percentEncodeUnreserved(input), plat::percentEscapeKeepingMarks(input) }) {
        auto back = plat::percentUnescape(escaped);
        fuzz::check(back && *back == input, "percent escaping round trip", escaped);
    }
    auto form = plat::formUnescape(plat::percentEscapeFormParameter(input));
    fuzz::check(form && *form == input, "form parameter round trip", input);
    // This encoder returns an optional; only text it actually produces is unescaped and compared.
    if (auto nonPrintable = plat::percentEncodeNonPrintable(input)) {
        auto back = plat::percentUnescape(*nonPrintable);
        fuzz::check(back && *back == input, "non-printable escaping round trip", *nonPrintable);
    }
    return 0;
}
