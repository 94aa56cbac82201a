/*
 * A view that wraps a shared text field: text, placeholder, input traits and first-responder calls
 * pass straight through to that field, and nothing here keeps its own copy of them. The bar itself
 * holds the prompt, bar style, tint, cancel-button flag, scope titles and selected scope index,
 * and each setter for a drawn property marks the bar for redisplay. The delegate is held weakly.
 * SearchDisplayController::create makes itself the delegate of a bar it holds strongly, so holding
 * the delegate weakly here keeps that pair from forming an ownership cycle.
 */
#pragma once

#include "platform/ui/BarStyle.hpp"
#include "platform/ui/SearchBarDelegate.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// A bar holding a rounded search field, with an optional cancel button and
// scope titles. The field's editing reaches the search bar's delegate.
class SearchBar : public View {
public:
    // The default frame of the constructor uses this height.
    static constexpr double kHeight = 44;

    // The default frame is 320 wide at kHeight, placed at the origin.
    explicit SearchBar(const Rect& frame = { 0, 0, 320, kHeight });
    ~SearchBar() override;
    std::string className() const override { return "UISearchBar"; }

    // Read live from the field on every call, so edits typed into the field are seen at once.
    std::string text() const { return m_field->text(); }
    void setText(std::string text);
    std::optional<std::string> placeholder() const { return m_field->placeholder(); }
    void setPlaceholder(std::optional<std::string> placeholder) { m_field->setPlaceholder(std::move(placeholder)); }
    const std::optional<std::string>& prompt() const { return m_prompt; }
    void setPrompt(std::optional<std::string> prompt)
    {
        m_prompt = std::move(prompt);
        setNeedsDisplay();
    }
    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style)
    {
        m_barStyle = style;
        setNeedsDisplay();
    }
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color> color)
    {
        m_tintColor = color;
        setNeedsDisplay();
    }
    bool showsCancelButton() const { return m_showsCancelButton; }
    void setShowsCancelButton(bool shows, bool animated = false);
    const std::vector<std::string>& scopeButtonTitles() const { return m_scopeButtonTitles; }
    void setScopeButtonTitles(std::vector<std::string> titles)
    {
        m_scopeButtonTitles = std::move(titles);
        setNeedsDisplay();
    }
    int selectedScopeButtonIndex() const { return m_selectedScopeButtonIndex; }
    void setSelectedScopeButtonIndex(int index);
    TextInputTraits& traits() { return m_field->traits(); }

    // Null once the delegate's last owner releases it, so callers must check the result.
    std::shared_ptr<SearchBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { m_delegate = std::move(delegate); }

    // The search field inside.
    const std::shared_ptr<TextField>& searchField() const { return m_field; }
    // First-responder state lives only in the search field; these three calls forward to it.
    bool becomeFirstResponder() { return m_field->becomeFirstResponder(); }
    bool resignFirstResponder() { return m_field->resignFirstResponder(); }
    bool isFirstResponder() const { return m_field->isFirstResponder(); }

    // What the keyboard's search key and the cancel button do.
    void pressSearchButton();
    void pressCancelButton();
    Rect cancelButtonRect() const;

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;

private:
    class FieldRelay;

    // Shared so searchField() can hand out the field itself while the bar keeps it.
    std::shared_ptr<TextField> m_field;
    std::shared_ptr<FieldRelay> m_relay;
    std::weak_ptr<SearchBarDelegate> m_delegate;
    std::optional<std::string> m_prompt;
    BarStyle m_barStyle { BarStyle::Default };
    std::optional<Color> m_tintColor;
    bool m_showsCancelButton { false };
    std::vector<std::string> m_scopeButtonTitles;
    // Starts at 0 even when there are no scope titles.
    int m_selectedScopeButtonIndex { 0 };
};

}
