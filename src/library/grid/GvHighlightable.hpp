#pragma once

namespace plat {
class View;
}

// A view that has a highlighted state a cell's selection switches on and
// back. The platform's image views, labels, controls and table cells answer
// it too; GvHighlightState reaches all of them.
class GvHighlightable {
public:
    virtual ~GvHighlightable() = default;
    virtual bool isHighlighted() const = 0;
    virtual void setHighlighted(bool highlighted) = 0;
};

// The highlighted state of any view that has one.
namespace GvHighlightState {
bool answers(const plat::View& view);
// False for a view without one.
bool get(const plat::View& view);
// Does nothing for a view without one.
void set(plat::View& view, bool highlighted);
}
