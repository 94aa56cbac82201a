// The second JSON parser and writer: reading, and the round trip of what
// was read (scalars allowed or not, by the first byte).
#include "FuzzSupport.hpp"

#include "src/http/json/AltJSON.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fuzz::QuietLog quiet;
    const bool allowScalar = data[0] & 1;
    const auto json = fuzz::text(data + 1, size - 1);
    AltJSON codec;
    plat::Error error;
    auto value = codec.objectWithString(json, allowScalar, &error);
    if (!value)
        return 0;
    auto written = codec.stringWithObject(*value, allowScalar, &error);
    fuzz::check(written.has_value(), "a value read cannot be written", json);
    auto reread = AltJSON().objectWithString(*written, allowScalar, &error);
    fuzz::check(reread.has_value(), "written text does not read back", *written);
    fuzz::check(fuzz::sameJSONValue(*reread, *value), "the round trip changed the value", *written);
    return 0;
}
