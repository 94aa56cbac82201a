#pragma once

// Random (version 4) UUIDs, as the platform made them for identifiers that
// must not repeat: connection identifiers, OAuth nonces.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // 122 random bits from the system's secure generator, with the version
    // and variant bits of RFC 4122.
    static UUID random();

    const Bytes& bytes() const { return m_bytes; }
    // 36 characters: upper-case hex digits in groups of 8-4-4-4-12 joined by '-'.
    std::string string() const;

    bool operator==(const UUID&) const = default;

private:
    explicit UUID(const Bytes& bytes)
        : m_bytes(bytes)
    {
    }

    Bytes m_bytes {};
};

// Whether `text` is a UUID as string() writes it, in either case.
bool isUUIDString(std::string_view text);

// The textual form of a fresh random UUID.
inline std::string newUUIDString()
{
    return UUID::random().string();
}

}
