/*
 * Turns per-state titles, colours and images into what a button shows. The setters write into maps
 * keyed by control state; update() looks up the present state and copies the results into the
 * label and the image view, then asks for a layout. layoutSubviews() places those two side by side
 * from the insets and alignments, and draw() paints the background or the type's own shape. Since
 * layout and measuring read the label and image view, not the maps, a change to a map must be
 * followed by update().
 */
#include "Button.h"

#include "Painter.h"

#include <cmath>

namespace UI {

Button::Button(Type type, Rect frame)
    : Control(frame)
    , m_type(type)
{
    m_imageView = std::make_shared<ImageView>();
    m_imageView->setContentMode(ContentMode::Center);
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setBackgroundColor(Color::clear());
    m_titleLabel->setFont(type == Type::RoundedRect ? Font::boldSystemFont(15) : Font::boldSystemFont(18));
    m_titleLabel->setLineBreakMode(LineBreakMode::TruncateMiddle);
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    // The colours go straight into the maps, and the one update() at the end applies them. The
    // other types get no Highlighted colour, so a pressed title stays white unless one is set.
    if (type == Type::RoundedRect) {
        m_titleColors[Normal] = Color::rgb255(50, 79, 133);
        m_titleColors[Highlighted] = Color::white();
    } else {
        m_titleColors[Normal] = Color::white();
    }
    if (type == Type::DetailDisclosure || type == Type::InfoLight || type == Type::InfoDark || type == Type::ContactAdd) {
        // Only an empty frame gets the default size, and it keeps its origin; a size given by the
        // caller stands.
        if (frame.isEmpty())
            setFrame({ frame.origin, { 29, 31 } });
        m_showsTouch = true;
    }
    update();
}

// An exact match wins. For Highlighted|Selected with entries for Selected and Normal only, the
// exact key misses, Disabled is not in the state, Highlighted has no entry, and Selected is
// returned. The fallback serves only when Normal has no entry either.
template<typename T>
T Button::lookup(std::map<unsigned, T> const& map, unsigned state, T fallback)
{
    auto it = map.find(state);
    if (it != map.end())
        return it->second;
    // Combined states fall back to their strongest single state, then to normal.
    for (unsigned single : { unsigned(Disabled), unsigned(Highlighted), unsigned(Selected) }) {
        if (state & single) {
            it = map.find(single);
            if (it != map.end())
                return it->second;
        }
    }
    it = map.find(Normal);
    return it != map.end() ? it->second : fallback;
}

// An empty title is still an entry: set for Highlighted, it blanks the title while pressed and
// does not bring back the Normal one. A null image behaves the same way in the image maps.
void Button::setTitle(std::string title, unsigned s)
{
    m_titles[s] = std::move(title);
    update();
}

std::string Button::titleForState(unsigned s) const { return lookup<std::string>(m_titles, s, {}); }

void Button::setTitleColor(Color color, unsigned s)
{
    m_titleColors[s] = std::move(color);
    update();
}

Color Button::titleColorForState(unsigned s) const { return lookup<Color>(m_titleColors, s, Color::white()); }

void Button::setTitleShadowColor(Color color, unsigned s)
{
    m_titleShadowColors[s] = std::move(color);
    update();
}

void Button::setImage(ImageRef image, unsigned s)
{
    m_images[s] = std::move(image);
    update();
}

ImageRef Button::imageForState(unsigned s) const { return lookup<ImageRef>(m_images, s, nullptr); }

void Button::setBackgroundImage(ImageRef image, unsigned s)
{
    m_backgroundImages[s] = std::move(image);
    update();
}

ImageRef Button::backgroundImageForState(unsigned s) const { return lookup<ImageRef>(m_backgroundImages, s, nullptr); }

void Button::setContentEdgeInsets(EdgeInsets insets)
{
    m_contentInsets = insets;
    // Insets change only where the parts go, so a layout is enough and the state lookup need not
    // run again.
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(EdgeInsets insets)
{
    m_titleInsets = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(EdgeInsets insets)
{
    m_imageInsets = insets;
    setNeedsLayout();
}

void Button::setHighlighted(bool highlighted)
{
    // The base class takes the flag first, because update() reads it back through state().
    Control::setHighlighted(highlighted);
    update();
}

void Button::setSelected(bool selected)
{
    Control::setSelected(selected);
    update();
}

void Button::update()
{
    unsigned s = state();
    m_titleLabel->setText(titleForState(s));
    m_titleLabel->setTextColor(titleColorForState(s));
    auto shadow = lookup<Color>(m_titleShadowColors, s, Color::clear());
    m_titleLabel->setShadow(shadow, { 0, -1 });
    m_imageView->setImage(imageForState(s));
    // The dimming stands in for a missing disabled image, so an entry under exactly Disabled turns
    // it off, even a null one. An entry for a combined state such as Disabled|Selected does not
    // count here.
    m_imageView->setAlpha(!isEnabled() && m_adjustsWhenDisabled && !m_images.count(Disabled) ? 0.5 : 1);
    setNeedsLayout();
}

void Button::layoutSubviews()
{
    // Enabling asks for a layout only; the image shows the state here.
    m_imageView->setAlpha(!isEnabled() && m_adjustsWhenDisabled && !m_images.count(Disabled) ? 0.5 : 1);
    Rect content = bounds().inset(m_contentInsets);
    auto image = m_imageView->image();
    Size imageSize = image ? image->size() : Size {};
    std::string title = m_titleLabel->text();
    Size titleSize = title.empty() ? Size {} : m_titleLabel->font().sizeOfText(title);

    // With no insets, a width of 200, an image 20 wide and a title 60 wide, the total is 80 and
    // the centred offset 60: the image starts at 60 and the title at 80. A left title inset of 10
    // leaves an area of 190 and an offset of 55, so the title starts at 10 + 55 + 20 = 85 and the
    // image stays.
    Rect imageArea = content.inset(m_imageInsets);
    Rect titleArea = content.inset(m_titleInsets);
    // As on the platform, an image larger than its area is shown in the area (its content mode
    // decides how), never beyond the button.
    imageSize.width = std::min(imageSize.width, std::max(0.0, imageArea.width()));
    imageSize.height = std::min(imageSize.height, std::max(0.0, imageArea.height()));
    double total = imageSize.width + std::min(titleSize.width, titleArea.width());
    // Image and title are placed together; each inset set moves its own part within its own area,
    // so a left title inset shifts a centred title by half the inset, not by all of it.
    auto offsetIn = [this, total](Rect area) {
        switch (contentHorizontalAlignment()) {
        case ContentHorizontalAlignment::Left: return 0.0;
        case ContentHorizontalAlignment::Right: return area.width() - total;
        default: return (area.width() - total) / 2;
        }
    };
    auto verticalPlace = [this](Rect area, double h) {
        switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Top: return area.y();
        case ContentVerticalAlignment::Bottom: return area.maxY() - h;
        case ContentVerticalAlignment::Fill: return area.y();
        default: return area.y() + (area.height() - h) / 2;
        }
    };
    if (image) {
        double ix = imageArea.x() + offsetIn(imageArea);
        m_imageView->setFrame({ ix, verticalPlace(imageArea, imageSize.height), imageSize.width, imageSize.height });
    } else {
        m_imageView->setFrame({});
    }
    double tx = titleArea.x() + offsetIn(titleArea) + imageSize.width;
    // The title gets what is left up to its area's right edge, and a width below zero becomes
    // zero. A longer text is then truncated in the middle by the label's default line break mode.
    double tw = std::min(titleSize.width, std::max(0.0, titleArea.maxX() - tx));
    // Fill ignores the measured title width: the label starts after the image's width and takes
    // the rest of its area.
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill) {
        tx = titleArea.x() + imageSize.width;
        tw = std::max(0.0, titleArea.width() - imageSize.width);
    }
    double th = contentVerticalAlignment() == ContentVerticalAlignment::Fill ? titleArea.height() : titleSize.height;
    // The origin is rounded down and the size up, so the label lands on whole units and is never
    // narrower than the width worked out above: 60.3 becomes 61.
    m_titleLabel->setFrame({ std::floor(tx), std::floor(verticalPlace(titleArea, th)), std::ceil(tw), std::ceil(th) });
}

// The proposed size is ignored, and so are the title and image insets. A 20x20 image, a 60x18
// title and content insets of 5 on each side give 90x30.
Size Button::sizeThatFits(Size) const
{
    auto image = m_imageView->image();
    Size imageSize = image ? image->size() : Size {};
    std::string title = m_titleLabel->text();
    Size titleSize = title.empty() ? Size {} : m_titleLabel->font().sizeOfText(title);
    double w = imageSize.width + titleSize.width + m_contentInsets.left + m_contentInsets.right;
    double h = std::max(imageSize.height, titleSize.height) + m_contentInsets.top + m_contentInsets.bottom;
    // The background sets a minimum for each dimension and gets no insets added: one of 100x25
    // turns 90x30 into 100x30.
    if (auto bg = currentBackgroundImage()) {
        w = std::max(w, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    return { w, h };
}

void Button::draw(Painter& painter, Rect const&)
{
    Rect b = bounds();
    // A background image replaces the shape of the type altogether, including the rounded
    // rectangle's highlighted fill. It has its own dimming test, apart from the one for the
    // foreground image.
    if (auto bg = currentBackgroundImage()) {
        painter.drawImage(*bg, b, !isEnabled() && m_adjustsWhenDisabled && !m_backgroundImages.count(Disabled) ? 0.5 : 1);
    } else if (m_type == Type::RoundedRect) {
        if (isHighlighted())
            painter.fillRoundedRect(b, 9, Color::rgb255(5, 140, 245));
        else
            painter.fillRoundedRect(b, 9, Color::white());
        painter.strokeRoundedRect(b, 9, Color::rgb255(140, 150, 170));
    } else if (m_type == Type::DetailDisclosure || m_type == Type::ContactAdd) {
        Rect circle { b.midX() - 11, b.midY() - 11, 22, 22 };
        painter.fillEllipse(circle, Color::rgb255(36, 112, 216));
        painter.strokeEllipse(circle, Color::white(), 2);
        painter.drawText(m_type == Type::ContactAdd ? "+" : ">", Font::boldSystemFont(14), Color::white(), circle, TextAlignment::Center);
    } else if (m_type == Type::InfoLight || m_type == Type::InfoDark) {
        Rect circle { b.midX() - 9, b.midY() - 9, 18, 18 };
        Color c = m_type == Type::InfoLight ? Color::white() : Color::darkGray();
        painter.strokeEllipse(circle, c, 2);
        painter.drawText("i", Font::boldSystemFont(13), c, circle, TextAlignment::Center);
    }
    // The touch glow comes first, so a button with both settings gets the glow and no overlay. The
    // overlay is for Custom buttons that show some image and have no Highlighted background; a
    // Custom button with only text gets neither by default.
    if (isHighlighted() && m_showsTouch)
        painter.fillEllipse({ b.midX() - 20, b.midY() - 20, 40, 40 }, Color::white(1, 0.5));
    else if (isHighlighted() && m_adjustsWhenHighlighted && m_type == Type::Custom && !m_backgroundImages.count(Highlighted) && (currentBackgroundImage() || currentImage()))
        painter.fillRect(b, Color::white(0, 0.25));
}

void Button::describeDetails(std::string& line) const
{
    Control::describeDetails(line);
    // The title is the one for the present state, and an empty one adds nothing to the line.
    std::string title = currentTitle();
    if (!title.empty())
        line += " \"" + title + "\"";
}

}
