#pragma once

namespace plat {

class AlertView;

// Hears what happens to an alert; every method is optional.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int) { }
    virtual void alertViewWillPresent(AlertView&) { }
    virtual void alertViewDidPresent(AlertView&) { }
    virtual void alertViewWillDismissWithButtonIndex(AlertView&, int) { }
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, int) { }
    // The system took the alert away (not a button): the delegate may
    // answer false to have the cancel button pressed instead.
    virtual bool alertViewCancel(AlertView&) { return false; }
};

}
