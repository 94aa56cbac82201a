#pragma once

namespace plat {

class ActionSheet;

// Hears what happens to an action sheet; every method is optional.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int) { }
    virtual void actionSheetWillPresent(ActionSheet&) { }
    virtual void actionSheetDidPresent(ActionSheet&) { }
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet&, int) { }
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet&, int) { }
    virtual void actionSheetCancel(ActionSheet&) { }
};

}
