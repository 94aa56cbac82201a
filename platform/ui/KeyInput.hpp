#pragma once

#include <string>

namespace plat {

// What the keyboard types into: the first responder among the text views,
// fields and search bars.
class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    // A one-line field hands the return key to its delegate; a text view
    // takes it as a line break.
    virtual void returnKeyPressed() = 0;
    // Asked when another input wants the keyboard; answers whether it let go.
    virtual bool resignFirstResponder() = 0;
};

}
