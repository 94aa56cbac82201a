#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <zlib.h>

#include "tests/support/HttpTestHandlers.hpp"

namespace lctest {

// A loopback server that answers every request by running a script against
// the raw socket, for replies the scripted test server cannot send: heads
// that never end, bodies trickled a byte at a time, bodies far larger than
// memory should hold. Connections are served one after another; the
// destructor cuts the current one and joins.
class RawReplyServer {
public:
    class Peer {
    public:
        explicit Peer(int socket)
            : m_socket(socket)
        {
        }
        // False once the client is gone or the server stops.
        bool write(std::string_view bytes)
        {
            while (!bytes.empty()) {
                ssize_t sent = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (sent <= 0)
                    return false;
                bytes.remove_prefix(std::size_t(sent));
            }
            return true;
        }

    private:
        int m_socket;
    };
    using Script = std::function<void(Peer&)>;

    explicit RawReplyServer(Script script)
        : m_script(std::move(script))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~RawReplyServer()
    {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (int client = m_client.load(); client >= 0)
            ::shutdown(client, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    RawReplyServer(const RawReplyServer&) = delete;
    RawReplyServer& operator=(const RawReplyServer&) = delete;

    std::string url(std::string_view path = "/") const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
    }
    bool isStopping() const { return m_stopping; }

private:
    void serve()
    {
        while (!m_stopping) {
            int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            m_client = client;
            if (readHead(client) && !m_stopping) {
                Peer peer(client);
                m_script(peer);
            }
            m_client = -1;
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
        }
    }
    static bool readHead(int client)
    {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1 << 20)) {
            ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            head.append(buffer, std::size_t(got));
        }
        return true;
    }

    Script m_script;
    int m_listener { -1 };
    std::uint16_t m_port { 0 };
    std::atomic<int> m_client { -1 };
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};

// The byte at `offset` of the generated bodies: changes with every byte and
// every 4 KB block, so a lost, repeated or swapped piece shows.
inline std::uint8_t generatedBodyByte(std::int64_t offset)
{
    return static_cast<std::uint8_t>(offset * 7 + offset / 4096);
}

inline void writeGeneratedBody(RawReplyServer::Peer& peer, std::int64_t length)
{
    if (!peer.write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
            + std::to_string(length) + "\r\n\r\n"))
        return;
    std::string block(1 << 16, '\0');
    for (std::int64_t sent = 0; sent < length;) {
        std::size_t size = std::size_t(std::min<std::int64_t>(std::int64_t(block.size()), length - sent));
        for (std::size_t i = 0; i < size; ++i)
            block[i] = char(generatedBodyByte(sent + std::int64_t(i)));
        if (!peer.write(std::string_view(block.data(), size)))
            return;
        sent += std::int64_t(size);
    }
}

// Gzip of `length` zero bytes, made in pieces (never `length` in memory).
inline std::string gzipOfZeros(std::size_t length)
{
    z_stream stream {};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    std::size_t left = length;
    int flush = Z_NO_FLUSH;
    do {
        std::size_t take = std::min(left, zeros.size());
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(take);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

struct CompressionBomb {
    const char* name;
    std::string contentEncoding;
    std::string body;
};

// A gzip bomb (64 MB of zeros) and a gzip of that gzip (1 GB of zeros in a
// few kilobytes, only decodable layer by layer).
inline const std::vector<CompressionBomb>& compressionBombs()
{
    static const std::vector<CompressionBomb> made = [] {
        std::vector<CompressionBomb> list;
        list.push_back({ "gzip", "gzip", gzipOfZeros(64 << 20) });
        list.push_back({ "gzip, gzip", "gzip, gzip", gzipCompress(gzipOfZeros(std::size_t(1) << 30)) });
        return list;
    }();
    return made;
}

}
