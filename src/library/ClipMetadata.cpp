/*
 * Builds the metadata a re-rendered clip stores: only the source clip's common-key-space items are
 * kept, and the chosen look is written into the "filter" field of the JSON description, with a
 * description made when the clip has none.
 */
#include "src/library/ClipMetadata.hpp"

#include "src/http/json/JsonCodecDeserializing.hpp"
#include "src/http/json/JsonCodecSerializing.hpp"

#include <optional>

namespace ClipMetadata {

namespace {

bool isDescription(const plat::MetadataItem& item)
{
    return item.keySpace == plat::kMetadataKeySpaceCommon && item.key == plat::kMetadataCommonKeyDescription;
}

std::optional<std::string> withLook(const std::string& description, const std::string& lookTitle)
{
    // Only a JSON object is rewritten; an array, a plain value or text that does not parse gives
    // nothing, and the caller then leaves the item untouched.
    auto parsed = objectFromJSONString(description);
    if (!parsed || !parsed->isDictionary())
        return std::nullopt;
    plat::Dictionary settings = parsed->asDictionary();
    settings.set("filter", plat::Value(lookTitle));
    return JSONString(settings);
}

}

std::vector<plat::MetadataItem> itemsForRender(const std::vector<plat::MetadataItem>& clipItems, const std::string& lookTitle)
{
    std::vector<plat::MetadataItem> items;
    bool hasDescription = false;
    for (const auto& item : clipItems) {
        // Items from other key spaces, or with keys outside the common set, are dropped from the
        // render.
        if (item.keySpace != plat::kMetadataKeySpaceCommon || !plat::isCommonMetadataKey(item.key))
            continue;
        items.push_back(item);
        hasDescription = hasDescription || isDescription(item);
    }
    if (!hasDescription) {
        plat::Dictionary settings;
        settings.set("filter", plat::Value(lookTitle));
        // If the dictionary cannot be turned into JSON, the render carries no description at all.
        if (auto json = JSONString(settings))
            items.push_back({ plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, *json });
        return items;
    }
    // Every description item among the kept ones gets the look, not just the first.
    for (auto& item : items) {
        if (!isDescription(item))
            continue;
        if (auto rewritten = withLook(item.value, lookTitle))
            item.value = *rewritten;
    }
    return items;
}

}
