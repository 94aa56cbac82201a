/*
 * Wraps a player with full-screen controls in a view controller whose view is the player's view,
 * and reacts to that player's finish notification.
 */
#include "platform/ui/MoviePlayerViewController.hpp"

#include "platform/ui/AlertView.hpp"
#include "platform/ui/AlertViewDelegate.hpp"
#include "platform/ui/Screen.hpp"

namespace plat {

MoviePlayerViewController::MoviePlayerViewController(std::filesystem::path contentURL)
    : m_moviePlayer(std::make_shared<MoviePlayerController>(std::move(contentURL)))
{
    m_moviePlayer->setControlStyle(MoviePlayerController::ControlStyle::Fullscreen);
    // Only notifications sent by this player arrive here, and the ScopedObserver member keeps the
    // registration. Only the PlaybackError reason, read from the optional userInfo dictionary,
    // raises the alert; any finish dismisses when presented.
    m_finishObserver = ScopedObserver(NotificationCenter::defaultCenter().addObserver(
        MoviePlayerController::kPlaybackDidFinishNotification, m_moviePlayer.get(), [this](const Notification& note) {
            const Dictionary* info = note.userInfo.dictionaryIf();
            const bool failed = info
                && info->get(MoviePlayerController::kPlaybackDidFinishReasonUserInfoKey).integerValue()
                    == int(MoviePlayerController::FinishReason::PlaybackError);
            if (failed) {
                auto alert = std::make_shared<AlertView>(std::string(kCannotPlayTitle), std::string(kCannotPlayMessage),
                    std::weak_ptr<AlertViewDelegate>(), std::string("OK"));
                alert->show();
            }
            if (presentingViewController())
                dismissViewControllerAnimated(true);
        }));
}

void MoviePlayerViewController::loadView()
{
    auto& playerView = m_moviePlayer->view();
    // The player's own view becomes this controller's, screen-sized and stretching with it.
    playerView->setFrame(Screen::mainScreen().bounds());
    playerView->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    setView(playerView);
}

void MoviePlayerViewController::viewDidAppear(bool)
{
    if (m_moviePlayer->shouldAutoplay())
        m_moviePlayer->play();
}

bool MoviePlayerViewController::escapeKeyPressed()
{
    // When not presented, Escape is not claimed and false goes back to the caller.
    if (!presentingViewController())
        return false;
    m_moviePlayer->done();
    return true;
}

void MoviePlayerViewController::viewWillDisappear(bool)
{
    // Pausing on the way out keeps the movie from playing on unseen.
    m_moviePlayer->pause();
}

}
