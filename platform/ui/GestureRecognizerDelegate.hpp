#pragma once

namespace plat {

class GestureRecognizer;
class Touch;

// Lets the owner of a recogniser filter its touches and decide whether it
// may start, or run together with another. The defaults answer as if there
// were no delegate.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;

    // Asked once per touch, as it begins.
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    // Asked as the recogniser leaves the possible state for began or
    // recognised; no makes it fail.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    // Yes lets both recognisers recognise over the same touches.
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) { return false; }
};

}
