#pragma once

#include "platform/core/Value.hpp"

#include <cstddef>
#include <functional>
#include <pthread.h>
#include <string>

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
