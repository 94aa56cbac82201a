#pragma once

#include "platform/core/Value.hpp"

// The platform class a value stands for, as the JSON writers name it in
// their "unsupported class" errors.
inline const char* jsonClassName(plat::Value::Type type)
{
    switch (type) {
    case plat::Value::Type::Null:
        return "NSNull";
    case plat::Value::Type::Bool:
    case plat::Value::Type::Int:
    case plat::Value::Type::UInt:
    case plat::Value::Type::Real:
        return "NSNumber";
    case plat::Value::Type::String:
        return "NSString";
    case plat::Value::Type::Data:
        return "NSData";
    case plat::Value::Type::Date:
        return "NSDate";
    case plat::Value::Type::Array:
        return "NSArray";
    case plat::Value::Type::Dictionary:
        return "NSDictionary";
    }
    return "NSObject";
}

inline const char* jsonClassName(const plat::Value& value)
{
    return jsonClassName(value.type());
}
