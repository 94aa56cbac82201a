#pragma once

class PoPopoverController;

// Hears about popovers the user dismisses by touching outside them.
class PoPopoverControllerDelegate {
public:
    virtual ~PoPopoverControllerDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(PoPopoverController&) { return true; }
    virtual void popoverControllerDidDismissPopover(PoPopoverController&) { }
};
