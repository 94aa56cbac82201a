#pragma once

#include "platform/core/NotificationCenter.hpp"
#include "platform/ui/MoviePlayerController.hpp"
#include "platform/ui/ViewController.hpp"

namespace plat {

// A full-screen screen around a movie player: it starts playing when it
// has appeared (when the player autoplays) and, when presented, goes away
// by itself once the movie has finished, the user's Done (or Escape)
// included. A movie that cannot be played says so in an alert first.
class MoviePlayerViewController : public ViewController {
public:
    explicit MoviePlayerViewController(std::filesystem::path contentURL);
    std::string className() const override { return "MPMoviePlayerViewController"; }

    const std::shared_ptr<MoviePlayerController>& moviePlayer() const { return m_moviePlayer; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
    // Escape is Done.
    bool escapeKeyPressed() override;

    static constexpr const char* kCannotPlayTitle = "Cannot Play Movie";
    static constexpr const char* kCannotPlayMessage = "This movie could not be played.";

private:
    std::shared_ptr<MoviePlayerController> m_moviePlayer;
    ScopedObserver m_finishObserver;
};

}
