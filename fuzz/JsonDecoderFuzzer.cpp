// The strict JSON reader under every option set, and the round trip through
// the codec's writer: what was read writes out and reads back the same.
#include "FuzzSupport.hpp"

#include "src/http/json/JSONDecoder.hpp"
#include "src/http/json/JsonCodecSerializing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fuzz::QuietLog quiet;
    const std::uint32_t options = data[0] & JSONDecoder::ParseOptionValidFlags;
    const auto json = fuzz::text(data + 1, size - 1);
    JSONDecoder decoder(options);
    plat::Error error;
    auto value = decoder.objectWithString(json, &error);
    if (!value) {
        fuzz::check(error.domain == JSONDecoder::kErrorDomain, "a failure without the reader's error", json);
        return 0;
    }
    fuzz::check(value->isArray() || value->isDictionary(), "a top level that is not a container", json);
    auto written = value->isArray() ? JSONString(value->asArray()) : JSONString(value->asDictionary());
    fuzz::check(written.has_value(), "a value read cannot be written", json);
    auto reread = JSONDecoder().objectWithString(*written);
    fuzz::check(reread.has_value(), "written text does not read back", *written);
    fuzz::check(fuzz::sameJSONValue(*reread, *value), "the round trip changed the value", *written);
    return 0;
}
