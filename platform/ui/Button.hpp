#pragma once

#include "platform/ui/Control.hpp"

#include <map>

namespace plat {

class ImageView;
class Label;

// A push button. Title, title colour, title shadow colour, image and
// background image are set per control state; a state with none set uses
// the normal state's. The image sits left of the title, the pair placed by
// the content alignment; the background image fills the bounds.
class Button : public Control {
public:
    enum class Type {
        Custom,
        RoundedRect,
        DetailDisclosure,
        InfoLight,
        InfoDark,
        ContactAdd
    };

    // The kinds with a fixed look come at their own size.
    static std::shared_ptr<Button> create(Type type);
    explicit Button(const Rect& frame = {}, Type type = Type::Custom);
    std::string className() const override { return "UIButton"; }
    Type buttonType() const { return m_type; }

    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setTitleShadowColor(std::optional<Color> color, unsigned state);
    std::optional<Color> titleShadowColorForState(unsigned state) const;
    void setImage(Image image, unsigned state);
    Image imageForState(unsigned state) const;
    void setBackgroundImage(Image image, unsigned state);
    Image backgroundImageForState(unsigned state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    std::optional<Color> currentTitleColor() const { return titleColorForState(state()); }
    std::optional<Color> currentTitleShadowColor() const { return titleShadowColorForState(state()); }
    Image currentImage() const { return imageForState(state()); }
    Image currentBackgroundImage() const { return backgroundImageForState(state()); }

    // Made with the button; the button sets their content from its state.
    const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ImageView>& imageView() const { return m_imageView; }

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

protected:
    void stateDidChange() override;

private:
    template<typename T>
    struct PerState {
        std::map<unsigned, T> values;
        std::optional<T> lookup(unsigned state) const;
    };

    void refreshContent();
    void drawFixedLook(GraphicsContext& context) const;

    Type m_type;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<ImageView> m_imageView;
    PerState<std::string> m_titles;
    PerState<Color> m_titleColors;
    PerState<Color> m_titleShadowColors;
    PerState<Image> m_images;
    PerState<Image> m_backgroundImages;
};

}
