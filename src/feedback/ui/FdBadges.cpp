/*
 * Builds and updates four small badge views: an idea's vote count and status, a person's picture
 * with karma or an admin mark, a bare picture tile, and a name drawn as a link. Each view lays out
 * its subviews at fixed offsets inside the size its class reports, tags them, and keeps them in
 * members so later update calls change text and images in place. The person badge and the name
 * link both reach openProfile on a tap, which asks the shared screen makers for a profile screen
 * and pushes it on the controller given at construction.
 */
#include "src/feedback/ui/FdBadges.hpp"

#include "platform/core/NumberFormatter.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Layer.hpp"
#include "src/feedback/FdSuggestion.hpp"
#include "src/feedback/ui/FdImageView.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

using plat::Color;
using plat::Font;
using plat::Rect;

namespace {

constexpr const char* kDefaultAvatarImage = "uv_default_avatar.png";

// Shared label setup: centred text on a clear background, so the badge picture behind it shows
// through.
std::shared_ptr<plat::Label> makeLabel(const Rect& frame, int tag, const Font& font, const Color& color)
{
    auto label = std::make_shared<plat::Label>(frame);
    label->setTag(tag);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(plat::TextAlignment::Center);
    label->setBackgroundColor(Color::clearColor());
    return label;
}

// A 50 by 50 picture at the badge's top-left; the default avatar is set before the URL, and
// touches are turned off so the picture does not take taps itself.
std::shared_ptr<FdImageView> makePicture(int tag, const std::optional<std::string>& avatarUrl)
{
    auto picture = std::make_shared<FdImageView>(Rect { 0, 0, 50, 50 });
    picture->setTag(tag);
    picture->setDefaultImage(fdImageNamed(kDefaultAvatarImage));
    picture->setBackgroundColor(Color::whiteColor());
    picture->setUserInteractionEnabled(false);
    picture->setURL(avatarUrl);
    return picture;
}

// Pushes only when a profile maker is registered; an absent name is passed as an empty string.
void openProfile(plat::ViewController* controller, std::int64_t userId, const std::optional<std::string>& name)
{
    auto& makers = FdScreenMakers::shared();
    if (makers.profileForUserId)
        fdPushScreen(controller, makers.profileForUserId(userId, name.value_or("")));
}

}

// The idea's vote badge.

std::shared_ptr<FdSuggestionChickletView> FdSuggestionChickletView::suggestionChickletViewWithOrigin(plat::Point origin)
{
    return std::make_shared<FdSuggestionChickletView>(origin);
}

// The frame takes the class's fixed 60 by 61 size at the given origin.
FdSuggestionChickletView::FdSuggestionChickletView(plat::Point origin)
    : View(Rect { origin.x, origin.y, widthForView(), heightForView() })
{
    const double width = bounds().width();
    const double height = bounds().height();

    m_statusColorLayer = std::make_shared<plat::Layer>();
    // The status colour fills the bottom strip: y is 61 - 30 = 31, 29 high, with rounded corners.
    m_statusColorLayer->setFrame({ 0, height - 30, width, 29 });
    m_statusColorLayer->setCornerRadius(6);
    layer()->addSublayer(m_statusColorLayer);

    m_backgroundImageView = std::make_shared<plat::ImageView>(bounds());
    m_backgroundImageView->setTag(BackgroundImageTag);
    m_backgroundImageView->setOpaque(false);
    addSubview(m_backgroundImageView);

    // Both vote labels are inset 2 points on each side, so 56 wide; the number shrinks to fit
    // large counts.
    m_voteNumLabel = makeLabel({ 2, 7, width - 4, 18 }, VoteNumberTag, Font::boldSystemFont(18), Color::blackColor());
    m_voteNumLabel->setAdjustsFontSizeToFitWidth(true);
    addSubview(m_voteNumLabel);

    m_voteLabel = makeLabel({ 2, 27, width - 4, 10 }, VoteWordTag, Font::boldSystemFont(10), Color::darkGrayColor());
    addSubview(m_voteLabel);

    // The status text sits 14 points above the bottom, at y 47, inside the coloured strip.
    m_statusLabel = makeLabel({ 2, height - 14, width - 4, 10 }, StatusTextTag, Font::systemFont(9), Color::whiteColor());
    addSubview(m_statusLabel);
}

void FdSuggestionChickletView::updateWithSuggestion(const FdSuggestion& suggestion, int)
{
    const bool hasStatus = suggestion.status().has_value();
    m_backgroundImageView->setImage(fdImageNamed(hasStatus ? "uv_vote_chicklet.png" : "uv_vote_chicklet_empty.png"));
    // With a status the picture is the full 60 by 60; without one it is cut to 44 high, ending
    // above the status row.
    m_backgroundImageView->setFrame({ 0, 0, 60, hasStatus ? 60.0 : 44.0 });
    m_statusColorLayer->setBackgroundColor(suggestion.statusColor());

    plat::NumberFormatter formatter(plat::NumberFormatter::Style::Decimal);
    // A decimal formatter gives large counts the locale's digit grouping.
    m_voteNumLabel->setText(formatter.stringFromNumber(suggestion.voteCount()));
    // Only a count of exactly 1 is singular; 0 and every other count read as plural.
    m_voteLabel->setText(fdLocalized(suggestion.voteCount() == 1 ? "vote" : "votes"));
    m_statusLabel->setText(suggestion.status().value_or(""));
}

std::string FdSuggestionChickletView::imageNameForStyle(int style)
{
    // Only kEmptyStyle maps to the empty picture; every other value gives the full one.
    return style == kEmptyStyle ? "uv_vote_chicklet_empty.png" : "uv_vote_chicklet.png";
}

// A person's badge.

std::shared_ptr<FdUserChickletView> FdUserChickletView::userChickletViewWithOrigin(plat::Point origin,
    plat::ViewController* controller, int style, std::int64_t userId, std::optional<std::string> name,
    std::optional<std::string> avatarUrl, bool admin, std::int64_t karmaScore)
{
    return std::make_shared<FdUserChickletView>(origin, controller, style, userId, std::move(name), std::move(avatarUrl), admin,
        karmaScore);
}

std::shared_ptr<FdUserChickletView> FdUserChickletView::userChickletViewWithOrigin(plat::Point origin,
    plat::ViewController* controller, bool admin)
{
    return userChickletViewWithOrigin(origin, controller, DarkStyle, 0, std::nullopt, std::nullopt, admin, 0);
}

FdUserChickletView::FdUserChickletView(plat::Point origin, plat::ViewController* controller, int style, std::int64_t userId,
    std::optional<std::string> name, std::optional<std::string> avatarUrl, bool admin, std::int64_t karmaScore)
    : View(Rect { origin.x, origin.y, widthForView(), heightForView() })
    , m_controller(controller)
    , m_style(style)
    , m_userId(userId)
    , m_name(std::move(name))
    , m_avatarUrl(std::move(avatarUrl))
    , m_admin(admin)
    , m_karmaScore(karmaScore)
{
    layer()->setCornerRadius(5);
    setClipsToBounds(true);

    // The button fills the whole badge and holds every other subview, so a tap anywhere on it
    // opens the profile.
    m_button = std::make_shared<plat::Button>(bounds(), plat::Button::Type::Custom);
    m_button->setTag(ButtonTag);
    // buttonTapped reads the id and name stored at tap time, so later updateWithStyle calls take
    // effect.
    m_button->addTarget([this](plat::Control&, const plat::Event*) { buttonTapped(); }, plat::Control::TouchUpInside);

    m_backgroundImageView = std::make_shared<plat::ImageView>(bounds());
    m_backgroundImageView->setTag(BackgroundImageTag);
    m_backgroundImageView->setOpaque(false);
    m_backgroundImageView->setImage(fdImageNamed(imageName()));
    m_button->addSubview(m_backgroundImageView);

    m_picture = makePicture(PictureTag, m_avatarUrl);
    m_button->addSubview(m_picture);

    // The label starts with an empty frame; updateLabel places it.
    m_label = makeLabel({}, LabelTag, Font::boldSystemFont(10), Color::withRed(0.298, 0.337, 0.424));
    m_button->addSubview(m_label);

    // Only a non-admin badge gets the karma star; m_admin never changes after construction, so
    // neither does the star's presence.
    if (!m_admin) {
        m_star = std::make_shared<plat::ImageView>();
        m_star->setTag(StarTag);
        m_star->setImage(fdImageNamed("uv_karma_star.png"));
        m_button->addSubview(m_star);
    }
    addSubview(m_button);
    // Runs last, once the star exists, since the layout measures the star's image.
    updateLabel();
}

void FdUserChickletView::updateWithStyle(int style, std::int64_t userId, std::optional<std::string> name,
    std::optional<std::string> avatarUrl, std::int64_t karmaScore)
{
    m_style = style;
    m_userId = userId;
    m_name = std::move(name);
    // The background picture follows the new style; the picture and label are then redone by
    // updateWithAvatarUrl.
    m_backgroundImageView->setImage(fdImageNamed(imageName()));
    updateWithAvatarUrl(std::move(avatarUrl), karmaScore);
}

void FdUserChickletView::updateWithAvatarUrl(std::optional<std::string> avatarUrl, std::int64_t karmaScore)
{
    m_avatarUrl = std::move(avatarUrl);
    m_karmaScore = karmaScore;
    // The label is laid out again because a new karma can change the text width.
    m_picture->setURL(m_avatarUrl);
    updateLabel();
}

// Karma is printed as a plain integer with no grouping, e.g. 1500 reads "1500".
std::string FdUserChickletView::labelText() const { return m_admin ? fdLocalized("admin") : std::to_string(m_karmaScore); }

std::string FdUserChickletView::imageName() const
{
    switch (m_style) {
    case LightStyle: return "uv_user_chicklet_light.png";
    case DarkStyle: return "uv_user_chicklet_dark.png";
    // DetailStyle and any unknown style value both get the detail picture.
    default: return "uv_user_chicklet_detail.png";
    }
}

void FdUserChickletView::enableButton(bool enabled) { m_button->setEnabled(enabled); }

void FdUserChickletView::buttonTapped() { openProfile(m_controller, m_userId, m_name); }

void FdUserChickletView::updateLabel()
{
    // On the 50 by 68 badge the label row sits at y 54 and the usable width is 46.
    const double width = bounds().width();
    const double y = bounds().height() - 14;
    const double available = width - 4;
    const std::string text = labelText();
    m_label->setText(text);
    // Admin text, or a badge without a star, gets the full width between the 2-point insets.
    if (m_admin || !m_star) {
        m_label->setFrame({ 2, y, width - 4, 10 });
        return;
    }
    // The star and the number are centred together, 3 points apart.
    const double textWidth = plat::sizeWithFontForWidth(text, m_label->font(), available, plat::LineBreakMode::TailTruncation).width;
    const plat::Size star = m_star->image().size();
    // Centres star, gap and text as one group: a 10-wide star and 18-wide text make 31, so x = (46
    // - 31) / 2 + 2 = 9.5 and the text starts at 22.5.
    const double x = (available - (star.width + textWidth + 3)) * 0.5 + 2;
    m_star->setFrame({ x, y, star.width, star.height });
    m_label->setFrame({ x + star.width + 3, y, textWidth, 10 });
}

// A bare picture tile.

FdUserAvatarView::FdUserAvatarView(plat::Point origin, std::optional<std::string> avatarUrl)
    : View(Rect { origin.x, origin.y, widthForView(), heightForView() })
    , m_avatarUrl(std::move(avatarUrl))
{
    layer()->setCornerRadius(5);
    setClipsToBounds(true);
    // The button is 300 wide, but clipping leaves only the tile's 50 by 50 visible.
    m_button = std::make_shared<plat::Button>(Rect { 0, 0, 300, 50 }, plat::Button::Type::Custom);
    m_button->setTag(ButtonTag);
    m_button->addTarget([this](plat::Control&, const plat::Event*) { iconButtonTapped(); }, plat::Control::TouchUpInside);
    // The picture is not kept in a member, so its URL is fixed at construction.
    m_button->addSubview(makePicture(PictureTag, m_avatarUrl));
    addSubview(m_button);
}

void FdUserAvatarView::enableButton(bool enabled) { m_button->setEnabled(enabled); }

// A person's name as a link.

std::shared_ptr<FdUserButton> FdUserButton::buttonWithController(plat::ViewController* controller, const Font& font,
    const Color& color)
{
    return std::make_shared<FdUserButton>(controller, font, color);
}

std::shared_ptr<FdUserButton> FdUserButton::buttonWithUserId(std::int64_t userId, const std::string& name,
    plat::ViewController* controller, plat::Point origin, double maxWidth, const Font& font, const Color& color)
{
    auto button = buttonWithController(controller, font, color);
    button->updateWithUserId(userId, name, origin, maxWidth);
    return button;
}

FdUserButton::FdUserButton(plat::ViewController* controller, const Font& font, const Color& color)
    : Button({}, Type::Custom)
    , m_controller(controller)
{
    setBackgroundColor(Color::clearColor());
    titleLabel()->setFont(font);
    // Left alignment starts the name at the button's origin.
    setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    setTitleColor(color, Normal);
    // The tap reads the id and name stored at tap time.
    addTarget([this](plat::Control&, const plat::Event*) { navigateToUser(); }, TouchUpInside);
}

void FdUserButton::updateWithUserId(std::int64_t userId, const std::string& name, plat::Point origin, double maxWidth)
{
    // The frame takes the name's measured size, so the button is exactly as wide as its text, up
    // to maxWidth.
    plat::Size size = plat::sizeWithFontForWidth(name, titleLabel()->font(), maxWidth, plat::LineBreakMode::TailTruncation);
    setFrame({ origin.x, origin.y, size.width, size.height });
    setTitle(name, Normal);
    m_userId = userId;
    m_userName = name;
}

void FdUserButton::navigateToUser() { openProfile(m_controller, m_userId, m_userName); }
