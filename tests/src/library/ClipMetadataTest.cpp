// What a re-rendered clip stores of the clip it was made from.

#include "src/library/ClipMetadata.hpp"

#include <gtest/gtest.h>

namespace {

// Wraps a key and value as an item in the common key space, so each case below lists only the key
// and value that vary.
plat::MetadataItem common(const char* key, const char* value)
{
    return { plat::kMetadataKeySpaceCommon, key, value };
}

}

TEST(ClipMetadataTest, TheRenderKeepsTheClipsItemsWithTheLookUnderFilter)
{
    // Each case pairs a clip's items with the whole list that itemsForRender must return for them,
    // given one look.
    struct Case {
        const char* name;
        std::vector<plat::MetadataItem> clip;
        std::vector<plat::MetadataItem> render;
    };
    // Read together, the cases require the following: a description holding a JSON object keeps
    // every field in place, with its filter replaced or appended; a description that isn't an
    // object is copied untouched; no description at all yields one holding only the filter; other
    // common items go across in their order.
    const Case cases[] = {
        { "a take: every setting kept in its place, the look replaced",
            { common("description",
                R"({"aspect":"16:9","lens":"32mm","filter":"FILTER: OFF","expMode":"EXP:AUTO","focusMode":"AF:TAP",)"
                R"("ISO":"ISO 100","fps":"30fps","wbMode":"WB:AUTO","title":"My Framewick Video"})") },
            { common("description",
                R"({"aspect":"16:9","lens":"32mm","filter":"FILTER: Kauai","expMode":"EXP:AUTO","focusMode":"AF:TAP",)"
                R"("ISO":"ISO 100","fps":"30fps","wbMode":"WB:AUTO","title":"My Framewick Video"})") } },
        { "settings without a look gain one; values of other kinds stay",
            { common("description", R"({"ISO":"ISO 800","take":2})") },
            { common("description", R"({"ISO":"ISO 800","take":2,"filter":"FILTER: Kauai"})") } },
        { "a clip from the album: the look alone, nothing made up",
            {}, { common("description", R"({"filter":"FILTER: Kauai"})") } },
        { "the album's own items go across",
            { common("title", "Beach"), common("creationDate", "2026-07-01") },
            { common("title", "Beach"), common("creationDate", "2026-07-01"),
                common("description", R"({"filter":"FILTER: Kauai"})") } },
        { "a description that is not an object is left as it is",
            { common("description", R"(["ISO 100"])"), common("title", "x") },
            { common("description", R"(["ISO 100"])"), common("title", "x") } },
    };
    for (const auto& c : cases) {
        // All cases share one expectation, so the trace names the case that failed.
        SCOPED_TRACE(c.name);
        // Vector equality compares item by item in order, so an item moved, dropped or added fails
        // as surely as a changed value.
        EXPECT_EQ(ClipMetadata::itemsForRender(c.clip, "FILTER: Kauai"), c.render);
    }
}
