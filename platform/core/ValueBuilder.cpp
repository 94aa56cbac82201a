/*
 * Closes containers by turning their waiting children into an array or dictionary, which then
 * becomes a child of the enclosing container. Text copied aside lives in one buffer that grows on
 * append and shrinks back when its container closes.
 */
#include "platform/core/ValueBuilder.hpp"

#include "platform/core/Exception.hpp"

#include <limits>

namespace plat {

ValueBuilder::TextRef ValueBuilder::copyAside(std::string_view text)
{
    // Offsets and sizes are 32-bit, so the whole buffer must stay within that range.
    if (m_text.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("ValueBuilder: text beyond 4 GB");
    // The offset is the buffer's end before the append, where this text starts.
    TextRef ref { nullptr, std::uint32_t(m_text.size()), std::uint32_t(text.size()) };
    m_text.append(text);
    return ref;
}

void ValueBuilder::endContainer()
{
    Open open = m_open.back();
    m_open.pop_back();
    auto first = m_pending.begin() + std::ptrdiff_t(open.first);
    std::size_t count = std::size_t(m_pending.end() - first);
    Value finished;
    if (open.dictionary) {
        Dictionary::Entries entries;
        entries.reserve(count);
        for (auto child = first; child != m_pending.end(); ++child) {
            if (child->isString)
                entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(textOf(child->key)), std::forward_as_tuple(textOf(child->string)));
            else
                entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(textOf(child->key)), std::forward_as_tuple(std::move(child->value)));
        }
        finished = Value(Dictionary(std::move(entries)));
    } else {
        Array array;
        array.reserve(count);
        for (auto child = first; child != m_pending.end(); ++child) {
            if (child->isString)
                array.emplace_back(textOf(child->string));
            else
                array.emplace_back(std::move(child->value));
        }
        finished = Value(std::move(array));
    }
    m_pending.erase(first, m_pending.end());
    // The children now hold their own strings, so text copied since the container opened is
    // dropped; the parent's text lies below textSize.
    m_text.resize(open.textSize);
    // A dictionary parent pairs the finished value with its last key.
    m_inDictionary = !m_open.empty() && m_open.back().dictionary;
    add(std::move(finished));
}

Value ValueBuilder::take()
{
    Value result;
    // With nothing added, the result stays null.
    if (!m_pending.empty())
        result = finish(m_pending.back());
    reset();
    return result;
}

}
