#pragma once

#include "platform/ui/MoviePlayerViewController.hpp"

// The full-screen clip player: the platform's movie screen held to the two
// landscape orientations, like every other screen of the application.
class FramewickMoviePlayerViewController : public plat::MoviePlayerViewController {
public:
    using plat::MoviePlayerViewController::MoviePlayerViewController;
    std::string className() const override { return "FramewickMoviePlayerViewController"; }

    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) override;
};
