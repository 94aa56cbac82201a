// XML property lists: reading, and the round trip of what was read.
#include "FuzzSupport.hpp"

#include "platform/core/PropertyList.hpp"

// Only input that parses is checked. It must serialize, the written text must parse again, and the
// reread value must match the first one under sameValue with numbers compared by kind.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::QuietLog quiet;
    const auto xml = fuzz::text(data, size);
    auto value = plat::PropertyList::parse(xml);
    if (!value)
        return 0;
    auto written = plat::PropertyList::serialize(*value);
    fuzz::check(written.has_value(), "a list read cannot be written", xml);
    auto reread = plat::PropertyList::parse(*written);
    fuzz::check(reread.has_value(), "written list does not read back", *written);
    fuzz::check(fuzz::sameValue(*reread, *value, fuzz::Numbers::ByKind), "the round trip changed the value", *written);
    return 0;
}
