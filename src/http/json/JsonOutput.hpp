#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// The text a JSON writer produces, written through a cursor into storage
// that grows by doubling, so each write costs a bounds check and a copy.
class JsonOutput {
public:
    explicit JsonOutput(std::size_t initialCapacity = 256) { m_text.resize(initialCapacity); }

    // Room for at least `length` more bytes; write them, then commit().
    char* reserve(std::size_t length)
    {
        if (m_text.size() - m_length < length)
            grow(length);
        return m_text.data() + m_length;
    }
    void commit(std::size_t length) { m_length += length; }
    void commitTo(const char* end) { m_length = std::size_t(end - m_text.data()); }

    void append(const char* bytes, std::size_t length)
    {
        std::memcpy(reserve(length), bytes, length);
        m_length += length;
    }
    void append(std::size_t count, char c)
    {
        std::memset(reserve(count), c, count);
        m_length += count;
    }
    JsonOutput& operator+=(char c)
    {
        *reserve(1) = c;
        ++m_length;
        return *this;
    }
    JsonOutput& operator+=(std::string_view text)
    {
        append(text.data(), text.size());
        return *this;
    }
    JsonOutput& operator+=(const char* text) { return *this += std::string_view(text); }

    std::size_t size() const { return m_length; }
    std::string take()
    {
        m_text.resize(m_length);
        m_length = 0;
        return std::move(m_text);
    }

private:
    void grow(std::size_t length)
    {
        std::size_t wanted = m_length + length;
        std::size_t capacity = m_text.size() * 2;
        m_text.resize(capacity > wanted ? capacity : wanted);
    }

    std::string m_text;
    std::size_t m_length { 0 };
};
