#pragma once

// A Facebook web dialog as the session sees it: made by the session's
// factory, owned by the session until the next one replaces it, and shown.
class FBDialog {
public:
    virtual ~FBDialog() = default;
    virtual void show() = 0;
};
