// RFC 3339 date-times: whatever reads writes back as text that reads the
// same, and its absolute date can be worked out.
#include "FuzzSupport.hpp"

#include "src/google/data/GdDateTime.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::QuietLog quiet;
    const auto input = fuzz::text(data, size);
    auto value = GdDateTime::dateTimeWithRFC3339String(input);
    if (!value)
        return 0;
    const std::string written = value->RFC3339String();
    auto reread = GdDateTime::dateTimeWithRFC3339String(written);
    fuzz::check(reread.has_value(), "written text does not read back", written);
    fuzz::check(reread->RFC3339String() == written, "the text changed on a second reading", written);
    (void)value->date();
    (void)value->description();
    return 0;
}
