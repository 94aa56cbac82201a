#pragma once

#include "platform/ui/ScrollViewDelegate.hpp"
#include "platform/ui/TextRange.hpp"

#include <string>

namespace plat {

class TextView;

// Hears a text view's editing, and its scrolling; the should-methods answer
// true unless overridden.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) { }
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) { }
    virtual bool shouldChangeTextInRange(TextView&, TextRange, const std::string&) { return true; }
    virtual void textViewDidChange(TextView&) { }
    virtual void textViewDidChangeSelection(TextView&) { }
};

}
