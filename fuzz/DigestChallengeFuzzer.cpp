// Authentication challenges from a server, one header value per input line:
// the answer to the scheme chosen stays on its header line and within its
// size, whatever the challenge echoes.
#include "FuzzSupport.hpp"

#include "platform/net/HTTPAuthorization.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::QuietLog quiet;
    const auto input = fuzz::text(data, size);
    std::vector<std::string> values;
    std::size_t start = 0;
    while (start <= input.size()) {
        auto end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        values.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    auto chosen = plat::HTTPAuthorization::fromChallenges(values);
    if (!chosen)
        return 0;
    static const plat::URLCredential credential("user", "secret");
    std::string answer = chosen->authorizationValue(credential, "GET", "/path?q=1", "0123456789abcdef");
    if (chosen->scheme() != "Digest")
        return 0;
    fuzz::check(!chosen->parameter("nonce").value_or("").empty(), "a Digest challenge without a nonce was taken", input);
    fuzz::check(std::none_of(answer.begin(), answer.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; }),
        "a Digest answer holds a control character", input);
    fuzz::check(answer.size() <= 4 * plat::HTTPAuthorization::kMaxDigestEchoLength + 512,
        "a Digest answer outgrew its bound", input);
    return 0;
}
