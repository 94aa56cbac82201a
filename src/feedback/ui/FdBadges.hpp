/*
 * Declares the badge classes, each a view whose size comes from static widthForView and
 * heightForView and becomes its frame at construction, so callers only choose an origin. Factories
 * return shared pointers, and getters hand out the subviews or the stored person data so screens
 * can read or restyle a badge after creating it. The person badge and the name link keep a raw
 * controller pointer for pushing a profile on tap.
 */
#pragma once

// The small fixed-size views the feedback screens put in rows and headers:
// an idea's vote badge, a person's badge with picture and karma, a bare
// picture tile, and a person's name as a link. Screens find their parts by tag.

#include "platform/graphics/Font.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/View.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace plat {
class ImageView;
class Label;
class Layer;
class ViewController;
}
class FdImageView;
class FdSuggestion;

class FdSuggestionChickletView : public plat::View {
public:
    // Tags of the vote badge's subviews, set in its constructor.
    enum Tag {
        BackgroundImageTag = 1,
        VoteNumberTag = 2,
        VoteWordTag = 3,
        StatusTextTag = 4
    };
    // The only style value that imageNameForStyle maps to the empty vote picture.
    static constexpr int kEmptyStyle = 3;
    // 60 wide by 61 high; the constructor places the status strip in the bottom 30 points.
    static double widthForView() { return 60; }
    static double heightForView() { return 61; }

    static std::shared_ptr<FdSuggestionChickletView> suggestionChickletViewWithOrigin(plat::Point origin);
    explicit FdSuggestionChickletView(plat::Point origin);
    std::string className() const override { return "FdSuggestionChickletView"; }

    // The style changes nothing; the picture follows the idea's status.
    void updateWithSuggestion(const FdSuggestion& suggestion, int style);
    // Depends only on the given style, not on any badge.
    static std::string imageNameForStyle(int style);

    const std::shared_ptr<plat::Layer>& statusColorLayer() const { return m_statusColorLayer; }
    const std::shared_ptr<plat::ImageView>& backgroundImageView() const { return m_backgroundImageView; }
    const std::shared_ptr<plat::Label>& voteNumLabel() const { return m_voteNumLabel; }
    const std::shared_ptr<plat::Label>& voteLabel() const { return m_voteLabel; }
    const std::shared_ptr<plat::Label>& statusLabel() const { return m_statusLabel; }

private:
    std::shared_ptr<plat::Layer> m_statusColorLayer;
    std::shared_ptr<plat::ImageView> m_backgroundImageView;
    std::shared_ptr<plat::Label> m_voteNumLabel;
    std::shared_ptr<plat::Label> m_voteLabel;
    std::shared_ptr<plat::Label> m_statusLabel;
};

class FdUserChickletView : public plat::View {
public:
    // Tags of the person badge's subviews, set in its constructor.
    enum Tag {
        BackgroundImageTag = 201,
        PictureTag = 202,
        LabelTag = 203,
        StarTag = 204,
        ButtonTag = 205
    };
    // Pick the background picture; any value other than Light or Dark draws the detail picture.
    enum Style {
        LightStyle = 0,
        DarkStyle = 1,
        DetailStyle = 2
    };
    // 50 wide by 68 high: the 50-point square picture on top, the label row in the bottom 14.
    static double widthForView() { return 50; }
    static double heightForView() { return 68; }

    // `controller` is not owned: the screen whose navigation the profile goes on.
    static std::shared_ptr<FdUserChickletView> userChickletViewWithOrigin(plat::Point origin, plat::ViewController* controller,
        int style, std::int64_t userId, std::optional<std::string> name, std::optional<std::string> avatarUrl, bool admin,
        std::int64_t karmaScore);
    // Dark, no one yet.
    static std::shared_ptr<FdUserChickletView> userChickletViewWithOrigin(plat::Point origin, plat::ViewController* controller,
        bool admin);
    FdUserChickletView(plat::Point origin, plat::ViewController* controller, int style, std::int64_t userId,
        std::optional<std::string> name, std::optional<std::string> avatarUrl, bool admin, std::int64_t karmaScore);
    std::string className() const override { return "FdUserChickletView"; }

    void updateWithStyle(int style, std::int64_t userId, std::optional<std::string> name, std::optional<std::string> avatarUrl,
        std::int64_t karmaScore);
    void updateWithAvatarUrl(std::optional<std::string> avatarUrl, std::int64_t karmaScore);
    // "admin" for an administrator, else the karma.
    std::string labelText() const;
    // The background picture's name for the current m_style.
    std::string imageName() const;
    // Turns the button covering the whole badge on or off, so a disabled badge opens no profile.
    void enableButton(bool enabled);
    // Opens the person's profile.
    void buttonTapped();

    std::int64_t userId() const { return m_userId; }
    const std::optional<std::string>& name() const { return m_name; }
    const std::optional<std::string>& avatarUrl() const { return m_avatarUrl; }
    bool isAdmin() const { return m_admin; }
    std::int64_t karmaScore() const { return m_karmaScore; }
    int style() const { return m_style; }

private:
    void updateLabel();

    // Not owned; must outlive the badge, since a tap pushes the profile on it.
    plat::ViewController* m_controller;
    int m_style;
    std::int64_t m_userId;
    std::optional<std::string> m_name;
    std::optional<std::string> m_avatarUrl;
    // Fixed at construction; decides whether m_star exists and what labelText shows.
    bool m_admin;
    std::int64_t m_karmaScore;
    std::shared_ptr<plat::Button> m_button;
    std::shared_ptr<plat::ImageView> m_backgroundImageView;
    std::shared_ptr<FdImageView> m_picture;
    std::shared_ptr<plat::Label> m_label;
    // Null for admin badges; updateLabel checks it before placing the star.
    std::shared_ptr<plat::ImageView> m_star;
};

class FdUserAvatarView : public plat::View {
public:
    enum Tag {
        PictureTag = 200,
        ButtonTag = 201
    };
    // A 50-point square, the same size as its picture.
    static double widthForView() { return 50; }
    static double heightForView() { return 50; }

    FdUserAvatarView(plat::Point origin, std::optional<std::string> avatarUrl);
    std::string className() const override { return "FdUserAvatarView"; }
    const std::optional<std::string>& avatarUrl() const { return m_avatarUrl; }
    void enableButton(bool enabled);
    // A tap on the tile does nothing.
    void iconButtonTapped() { }

private:
    std::optional<std::string> m_avatarUrl;
    // Wider than the tile and clipped to it.
    std::shared_ptr<plat::Button> m_button;
};

class FdUserButton : public plat::Button {
public:
    static std::shared_ptr<FdUserButton> buttonWithController(plat::ViewController* controller, const plat::Font& font,
        const plat::Color& color);
    static std::shared_ptr<FdUserButton> buttonWithUserId(std::int64_t userId, const std::string& name,
        plat::ViewController* controller, plat::Point origin, double maxWidth, const plat::Font& font, const plat::Color& color);
    FdUserButton(plat::ViewController* controller, const plat::Font& font, const plat::Color& color);
    std::string className() const override { return "FdUserButton"; }

    // The name on one line, cut at the tail to `maxWidth`; the frame takes
    // its measured size at `origin`.
    void updateWithUserId(std::int64_t userId, const std::string& name, plat::Point origin, double maxWidth);
    // Opens the person's profile.
    void navigateToUser();

    std::int64_t userId() const { return m_userId; }
    const std::string& userName() const { return m_userName; }

private:
    // Not owned; a tap pushes the profile on it, so it must outlive the button.
    plat::ViewController* m_controller;
    // Stays 0 until updateWithUserId runs.
    std::int64_t m_userId { 0 };
    std::string m_userName;
};
