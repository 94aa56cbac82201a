#pragma once

#include "platform/core/IndexSet.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace plat {
class View;
}

enum GvGridViewUpdateAction : std::int32_t {
    GvGridViewUpdateActionInsert = 0,
    GvGridViewUpdateActionDelete = 1,
    GvGridViewUpdateActionMove = 2,
    GvGridViewUpdateActionReload = 3,
};

enum GvGridViewItemAnimation : std::int32_t {
    GvGridViewItemAnimationFade = 0,
    GvGridViewItemAnimationRight = 1,
    GvGridViewItemAnimationLeft = 2,
    GvGridViewItemAnimationTop = 3,
    GvGridViewItemAnimationBottom = 4,
    GvGridViewItemAnimationNone = 5,
    GvGridViewItemAnimationMiddle = 6,
};

// One change of a batch update. The index names the item before the change
// for deletes and moves, after it for inserts and reloads; the offset
// corrects it for the other changes of the batch.
class GvGridViewUpdateItem {
public:
    GvGridViewUpdateItem(std::uint32_t index, std::int32_t action, std::int32_t animation)
        : m_index(index)
        , m_action(action)
        , m_animation(animation)
    {
    }

    std::uint32_t originalIndex() const { return m_index; }
    // The index with its offset; 0 rather than below it.
    std::uint32_t index() const;
    std::uint32_t newIndex() const { return m_newIndex; }
    // Only a move has a target; on another change this fails an assertion.
    void setNewIndex(std::uint32_t index);
    std::int32_t action() const { return m_action; }
    std::int32_t animation() const { return m_animation; }
    std::int32_t offset() const { return m_offset; }
    void setOffset(std::int32_t offset) { m_offset = offset; }

    // By original index.
    bool operator<(const GvGridViewUpdateItem& other) const { return m_index < other.m_index; }

    // "<GvGridViewUpdateItem: 0x…>{index=5, action=Insert, animation=Fade, offset=-2.00}"
    std::string description() const;
    static std::string actionName(std::int32_t action);
    static std::string animationName(std::int32_t animation);

private:
    std::uint32_t m_index;
    std::uint32_t m_newIndex { 0 };
    std::int32_t m_action;
    std::int32_t m_animation;
    std::int32_t m_offset { 0 };
};

// A view taking part in an update animation and the item it shows after the
// change (plat::kNotFound for a view that goes away).
struct GvGridViewAnimatorItem {
    std::shared_ptr<plat::View> animatingView;
    std::uint32_t index { plat::kNotFound };
};
