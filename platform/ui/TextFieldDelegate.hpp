/*
 * Declares the callbacks a text field sends while editing. A delegate overrides only those it
 * needs, and each question defaults to yes.
 */
#pragma once

#include "platform/ui/TextRange.hpp"

#include <string>

namespace plat {

class TextField;

// Hears a text field's editing; the should-methods answer true unless
// overridden.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) { }
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) { }
    // The range is in UTF-16 units and, from the field, always reaches the text's end.
    virtual bool shouldChangeCharactersInRange(TextField&, TextRange, const std::string&) { return true; }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

}
