#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Number text for the JSON writers. Each writes at `out`, which has room for
// at least kMaxNumberText bytes, and returns the end of what it wrote.
namespace JsonNumberText {

constexpr std::size_t kMaxNumberText = 48;

// A finite double as printf's "%.17g" writes it: seventeen significant
// digits, which always read back as the same double.
char* writeSeventeenDigits(char* out, double value);

// A finite double in the fewest digits that read back as the same double.
char* writeShortest(char* out, double value);

// Reads text of the JSON number form as a double when that takes one exact
// multiplication or division (at most 2^53 and ten to at most 22): the
// correctly rounded value, as any exact reader gives. False otherwise.
bool readDoubleQuickly(std::string_view text, double& value);
// The same from digits already read: significand × 10^exponent.
bool exactDouble(std::uint64_t significand, long long exponent, bool negative, double& value);

}
