#include "platform/core/ValueBuilder.hpp"

#include <iterator>

namespace plat {

void ValueBuilder::endContainer()
{
    Open open = m_open.back();
    m_open.pop_back();
    auto first = m_values.begin() + std::ptrdiff_t(open.firstValue);
    if (!open.dictionary) {
        Array array(std::make_move_iterator(first), std::make_move_iterator(m_values.end()));
        m_values.erase(first, m_values.end());
        m_values.emplace_back(std::move(array));
        return;
    }
    Dictionary::Entries entries;
    entries.reserve(m_values.size() - open.firstValue);
    auto key = m_keys.begin() + std::ptrdiff_t(open.firstKey);
    for (auto value = first; value != m_values.end(); ++value, ++key)
        entries.emplace_back(std::move(*key), std::move(*value));
    m_keys.erase(m_keys.begin() + std::ptrdiff_t(open.firstKey), m_keys.end());
    m_values.erase(first, m_values.end());
    m_values.emplace_back(Dictionary(std::move(entries)));
}

Value ValueBuilder::take()
{
    Value result;
    if (!m_values.empty())
        result = std::move(m_values.back());
    reset();
    return result;
}

}
