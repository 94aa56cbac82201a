#pragma once

// While one of these lives, the allocator hands freed pages back to the
// system at once rather than a moment later. Worth it only where frames of
// hundreds of megabytes are freed on one thread while others allocate (a
// re-render larger than UHD): there it keeps the peak to what is held. It
// costs page faults everywhere else, enough to make a live take in the
// window drop frames, so it is held only while a decoder or encoder of
// frames larger than UHD is open, and never outlives that work.
// Nothing happens in builds without mimalloc.
namespace plat {

class PromptMemoryReturn {
public:
    PromptMemoryReturn();
    ~PromptMemoryReturn();
    PromptMemoryReturn(const PromptMemoryReturn&) = delete;
    PromptMemoryReturn& operator=(const PromptMemoryReturn&) = delete;

    // Whether freed pages go back at once now (some holder lives, in a
    // build with mimalloc).
    static bool isInEffect();
    // Whether this build's allocator is the one tuned (mimalloc).
    static bool tunesTheAllocator();
};

}
