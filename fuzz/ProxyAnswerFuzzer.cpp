// A proxy auto-configuration script's answer: every entry read from it
// names a usable way to connect, and reads back the same when written again.
#include "FuzzSupport.hpp"

#include "platform/net/ProxyAutoConfig.hpp"

// Answer text is rebuilt from the parsed entries, and reparsing it must give an equal list. Each
// entry is also checked on its own: DIRECT has no host or port, and any other entry has a known
// type, a port from 1 to 65535 and a usable host.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::QuietLog quiet;
    const auto input = fuzz::text(data, size);
    const auto entries = plat::ProxyAutoConfig::parseResult(input);
    std::string written;
    for (const auto& entry : entries) {
        if (entry.type == plat::ProxyEntry::kTypeNone) {
            fuzz::check(entry.host.empty() && entry.port == 0, "DIRECT with a host", input);
            written += "DIRECT; ";
            continue;
        }
        fuzz::check(entry.type == plat::ProxyEntry::kTypeHTTP || entry.type == plat::ProxyEntry::kTypeHTTPS
                || entry.type == plat::ProxyEntry::kTypeSOCKS,
            "an entry of an unknown type", input);
        fuzz::check(entry.port > 0 && entry.port <= 65535, "a port out of range", input);
        // The host must be non-empty and free of control characters, space, DEL and the characters
        // ; @ / [ ].
        fuzz::check(!entry.host.empty()
                && std::none_of(entry.host.begin(), entry.host.end(),
                    [](char c) { return (unsigned char)c <= 0x20 || c == 0x7f || c == ';' || c == '@' || c == '/' || c == '[' || c == ']'; }),
            "a host that cannot be connected to", input);
        // A host containing ':' is bracketed, so its colons cannot be taken for the one before the
        // port.
        std::string host = entry.host.find(':') != std::string::npos ? "[" + entry.host + "]" : entry.host;
        // HTTP entries are written with the keyword "PROXY"; every other type is written as its
        // own type string.
        written += (entry.type == plat::ProxyEntry::kTypeHTTP ? "PROXY " : entry.type + " ") + host + ":"
            + std::to_string(entry.port) + "; ";
    }
    fuzz::check(plat::ProxyAutoConfig::parseResult(written) == entries, "entries written again read differently",
        written);
    return 0;
}
