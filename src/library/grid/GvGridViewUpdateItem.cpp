/*
 * Holds one recorded change: an item index corrected by a signed offset, an action, an animation,
 * and a target index that only moves may set. It also names actions and animations for a readable
 * description.
 */
#include "src/library/grid/GvGridViewUpdateItem.hpp"

#include "platform/core/Exception.hpp"

#include <cstdio>

std::uint32_t GvGridViewUpdateItem::index() const
{
    // The offset may be negative; the result is clamped at zero. Example: index 2 with offset -3
    // gives 0.
    const std::int64_t corrected = std::int64_t(m_index) + m_offset;
    return corrected < 0 ? 0 : std::uint32_t(corrected);
}

void GvGridViewUpdateItem::setNewIndex(std::uint32_t index)
{
    // Throws an internal-inconsistency exception for any action other than Move.
    if (m_action != GvGridViewUpdateActionMove)
        throw plat::Exception(plat::Exception::kInternalInconsistency, "newIndex set on a non-move update item");
    m_newIndex = index;
}

std::string GvGridViewUpdateItem::actionName(std::int32_t action)
{
    switch (action) {
    case GvGridViewUpdateActionInsert: return "Insert";
    case GvGridViewUpdateActionDelete: return "Delete";
    case GvGridViewUpdateActionMove: return "Move";
    case GvGridViewUpdateActionReload: return "Reload";
    // Values outside the known actions read "<Unknown>".
    default: return "<Unknown>";
    }
}

std::string GvGridViewUpdateItem::animationName(std::int32_t animation)
{
    switch (animation) {
    case GvGridViewItemAnimationFade: return "Fade";
    case GvGridViewItemAnimationRight: return "Right";
    case GvGridViewItemAnimationLeft: return "Left";
    case GvGridViewItemAnimationTop: return "Top";
    case GvGridViewItemAnimationBottom: return "Bottom";
    case GvGridViewItemAnimationNone: return "None";
    case GvGridViewItemAnimationMiddle: return "Middle";
    // Values outside the known animations read "<Unknown>".
    default: return "<Unknown>";
    }
}

std::string GvGridViewUpdateItem::description() const
{
    // The object's own description first, as every object describes itself.
    char self[64];
    std::snprintf(self, sizeof self, "<GvGridViewUpdateItem: %p>", static_cast<const void*>(this));
    char offset[32];
    // The integer offset is printed with two decimals; for example, -2 prints as "-2.00".
    std::snprintf(offset, sizeof offset, "%.02f", double(m_offset));
    // The move target is not part of the description.
    return std::string(self) + "{index=" + std::to_string(m_index) + ", action=" + actionName(m_action)
        + ", animation=" + animationName(m_animation) + ", offset=" + offset + "}";
}
