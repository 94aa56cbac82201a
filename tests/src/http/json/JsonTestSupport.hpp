#pragma once

#include "platform/core/Value.hpp"

#include <cstddef>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <string>
#include <utility>
#include <vector>

namespace jsontest {

// `depth` arrays inside each other, the innermost empty.
inline plat::Value nestedArrays(std::size_t depth)
{
    plat::Value value = plat::Array {};
    for (std::size_t i = 1; i < depth; ++i) {
        plat::Array outer;
        outer.push_back(std::move(value));
        value = plat::Value(std::move(outer));
    }
    return value;
}

// `depth` objects inside each other under the key "k", the innermost empty.
inline plat::Value nestedObjects(std::size_t depth)
{
    plat::Value value = plat::Dictionary {};
    for (std::size_t i = 1; i < depth; ++i) {
        plat::Dictionary outer;
        outer.set("k", std::move(value));
        value = plat::Value(std::move(outer));
    }
    return value;
}

// Whether two trees are the same to the last detail: kinds (an integer is
// no real), dictionary order, and reals to the bit (a negative zero too).
inline bool identicalTrees(const plat::Value& first, const plat::Value& second)
{
    std::vector<std::pair<const plat::Value*, const plat::Value*>> pending { { &first, &second } };
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        if (a->type() != b->type())
            return false;
        if (const auto* items = a->arrayIf()) {
            const auto& theirs = b->asArray();
            if (items->size() != theirs.size())
                return false;
            for (std::size_t i = 0; i < items->size(); ++i)
                pending.emplace_back(&(*items)[i], &theirs[i]);
        } else if (const auto* entries = a->dictionaryIf()) {
            const auto& mine = entries->entries();
            const auto& theirs = b->asDictionary().entries();
            if (mine.size() != theirs.size())
                return false;
            for (std::size_t i = 0; i < mine.size(); ++i) {
                if (mine[i].first != theirs[i].first)
                    return false;
                pending.emplace_back(&mine[i].second, &theirs[i].second);
            }
        } else if (const double* real = a->realIf()) {
            if (std::memcmp(real, b->realIf(), sizeof *real) != 0)
                return false;
        } else if (!(*a == *b)) {
            return false;
        }
    }
    return true;
}

// Runs `work` on a thread of its own with a stack of `stackBytes`, and waits.
inline void runWithStack(std::size_t stackBytes, std::function<void()> work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    if (pthread_create(&thread, &attributes, body, &work) == 0)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

inline std::string repeated(const std::string& piece, std::size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

}
