/*
 * Declares a control that keeps its content per state in maps and shows it through one label and
 * one image view, which it owns for its whole life. The maps are the source: a change of content,
 * highlight or selection resolves them again and overwrites what the two subviews show, while
 * insets affect the layout alone.
 */
#pragma once

#include "Control.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"

#include <map>

namespace UI {

// A push button with a title, an image and a background image per control state (a state without
// its own falls back to the normal state's), laid out inside the content insets.
class Button : public Control {
public:
    enum class Type { Custom, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

    explicit Button(Type type = Type::Custom, Rect frame = {});
    // Passes no frame, so the disclosure, info and contact types come out at 29x31 and the other
    // types empty until given a frame.
    static std::shared_ptr<Button> buttonWithType(Type type) { return std::make_shared<Button>(type); }
    std::string className() const override { return "Button"; }
    std::string displayText() const override { return currentTitle(); }

    Type buttonType() const { return m_type; }

    void setTitle(std::string title, unsigned state = Normal);
    std::string titleForState(unsigned state) const;
    // Resolved from the maps at each call, with the fallbacks of lookup(), not read from the
    // label.
    std::string currentTitle() const { return titleForState(state()); }
    void setTitleColor(Color color, unsigned state = Normal);
    Color titleColorForState(unsigned state) const;
    void setTitleShadowColor(Color color, unsigned state = Normal);
    void setImage(ImageRef image, unsigned state = Normal);
    ImageRef imageForState(unsigned state) const;
    ImageRef currentImage() const { return imageForState(state()); }
    void setBackgroundImage(ImageRef image, unsigned state = Normal);
    ImageRef backgroundImageForState(unsigned state) const;
    ImageRef currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The next update() overwrites text, text colour and shadow set directly on this label, so
    // those belong in the state setters. It leaves the font and line break mode alone, so they can
    // be set here.
    Label& titleLabel() { return *m_titleLabel; }
    ImageView& imageView() { return *m_imageView; }

    EdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(EdgeInsets insets);
    EdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(EdgeInsets insets);
    EdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(EdgeInsets insets);
    bool adjustsImageWhenHighlighted() const { return m_adjustsWhenHighlighted; }
    // Only stores the flag; draw() reads it the next time it runs with the button highlighted.
    void setAdjustsImageWhenHighlighted(bool value) { m_adjustsWhenHighlighted = value; }
    bool adjustsImageWhenDisabled() const { return m_adjustsWhenDisabled; }
    void setAdjustsImageWhenDisabled(bool value) { m_adjustsWhenDisabled = value; }
    bool showsTouchWhenHighlighted() const { return m_showsTouch; }
    void setShowsTouchWhenHighlighted(bool value) { m_showsTouch = value; }

    void setHighlighted(bool highlighted) override;
    void setSelected(bool selected) override;

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    void draw(Painter& painter, Rect const& dirty) override;

protected:
    void describeDetails(std::string& line) const override;

private:
    // The template's body is in the source file, so it can be used only there. It returns a copy,
    // so the result does not depend on the map afterwards.
    template<typename T>
    static T lookup(std::map<unsigned, T> const& map, unsigned state, T fallback);
    void update();

    Type m_type;
    // Keys are control state bits, single or combined, and Normal is the last key tried. A missing
    // key means "fall back", which differs from a key holding an empty value.
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, Color> m_titleShadowColors;
    std::map<unsigned, ImageRef> m_images;
    std::map<unsigned, ImageRef> m_backgroundImages;
    // Created in the constructor and never replaced, which is why the accessors can hand out
    // references without a null check.
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<ImageView> m_imageView;
    EdgeInsets m_contentInsets;
    EdgeInsets m_titleInsets;
    EdgeInsets m_imageInsets;
    // These two flags matter only where a state has no image of its own to show it.
    bool m_adjustsWhenHighlighted { true };
    bool m_adjustsWhenDisabled { true };
    bool m_showsTouch { false };
};

}
