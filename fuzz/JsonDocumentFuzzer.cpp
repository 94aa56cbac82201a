// The strict JSON reader's two results under every option set: a document
// reads as the Value tree does (kinds, order, repeated keys, bits of every
// real), or fails with the same error; and its views find what the tree holds.
#include "FuzzSupport.hpp"

#include "src/http/json/JSONDecoder.hpp"
#include "src/http/json/JsonDocument.hpp"
#include "tests/src/http/json/JsonTestSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fuzz::QuietLog quiet;
    const std::uint32_t options = data[0] & JSONDecoder::ParseOptionValidFlags;
    const auto json = fuzz::text(data + 1, size - 1);
    plat::Error valueError;
    plat::Error documentError;
    auto value = JSONDecoder(options).objectWithString(json, &valueError);
    auto document = JSONDecoder(options).documentWithString(json, &documentError);
    fuzz::check(value.has_value() == document.has_value(), "one reading failed and the other did not", json);
    if (!value) {
        fuzz::check(documentError.domain == valueError.domain && documentError.code == valueError.code
                && documentError.userInfo == valueError.userInfo,
            "the readings failed differently", json);
        return 0;
    }
    fuzz::check(jsontest::identicalTrees(document->toValue(), *value), "the document reads as another tree", json);
    JsonView root = document->root();
    fuzz::check(root.count() == value->count(), "the top level counts differently", json);
    if (const auto* dictionary = value->dictionaryIf()) {
        for (const auto& [key, element] : *dictionary)
            fuzz::check(jsontest::identicalTrees(root[key].toValue(), element), "a key finds another value", json);
    } else {
        std::size_t index = 0;
        for (JsonView element : root.elements()) {
            fuzz::check(jsontest::identicalTrees(element.toValue(), (*value)[index]), "an element differs", json);
            fuzz::check(jsontest::identicalTrees(root[index].toValue(), (*value)[index]), "an index finds another element", json);
            ++index;
        }
    }
    return 0;
}
