#include "platform/core/ValueBuilder.hpp"

#include <iterator>
#include <tuple>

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
    std::size_t key = open.firstKey;
    std::size_t keptKeyText = m_keyText.size();
    for (auto value = first; value != m_values.end(); ++value, ++key) {
        entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(keyAt(key)), std::forward_as_tuple(std::move(*value)));
        if (!m_keys[key].text && m_keys[key].offset < keptKeyText)
            keptKeyText = m_keys[key].offset;
    }
    m_keyText.resize(keptKeyText);
    m_keys.resize(open.firstKey);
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
