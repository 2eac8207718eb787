#pragma once

#include <ui/Button.h>
#include <ui/Font.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class HXSegmentedView;

// Everything is optional: no title, no images, the normal image's width, and a tap only selects.
class HXSegmentedViewDelegate {
public:
    virtual ~HXSegmentedViewDelegate() = default;
    virtual std::string titleForItemAtIndex(HXSegmentedView&, int /*index*/) { return {}; }
    virtual UI::ImageRef normalImageForItemAtIndex(HXSegmentedView&, int) { return nullptr; }
    virtual UI::ImageRef highlightedImageForItemAtIndex(HXSegmentedView&, int) { return nullptr; }
    virtual UI::ImageRef selectedImageForItemAtIndex(HXSegmentedView&, int) { return nullptr; }
    virtual UI::ImageRef disabledImageForItemAtIndex(HXSegmentedView&, int) { return nullptr; }
    virtual std::optional<double> widthForItemAtIndex(HXSegmentedView&, int) { return std::nullopt; }
    virtual void didSelectItemAtIndex(HXSegmentedView&, int) { }
};

// A segmented control of plain buttons, each with its own backgrounds and width from the delegate.
// At most one item is selected; a tap on an enabled item that is not selected selects it and tells
// the delegate.
class HXSegmentedView : public UI::View {
public:
    explicit HXSegmentedView(UI::Rect frame = {});
    std::string className() const override { return "HXSegmentedView"; }

    void setCount(int count);
    int count() const { return m_count; }
    void selectItemAtIndex(int index);
    void enableItemAtIndex(int index);
    void disableItemAtIndex(int index);
    // The selected item, or -1.
    int selectedIndex() const;

    UI::Font const& font() const { return m_font; }
    void setFont(UI::Font font) { m_font = std::move(font); }
    HXSegmentedViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(HXSegmentedViewDelegate* delegate) { m_delegate = delegate; }
    double segmentWidth() const { return m_segmentWidth; }
    void setSegmentWidth(double width) { m_segmentWidth = width; }
    bool segmentAutoWidth() const { return m_segmentAutoWidth; }
    void setSegmentAutoWidth(bool value) { m_segmentAutoWidth = value; }
    std::vector<std::shared_ptr<UI::Button>> const& itemButtons() const { return m_itemButtons; }

    static UI::ImageRef stretchableImage(UI::ImageRef const& image);
    // The pictures of a two-item control: the left piece for item 0, the right one for any other,
    // stretching after a left cap of 10.
    static UI::ImageRef pairImage(int index, bool selected);
    void layoutSubviews() override;

private:
    std::shared_ptr<UI::Button> makeItemButton();
    std::vector<double> fittedWidths(std::vector<std::string> const& titles, std::vector<double> widths, UI::Font& font) const;
    void itemTapped(UI::Button* button);
    int indexOf(UI::Button const* button) const;

    HXSegmentedViewDelegate* m_delegate { nullptr };
    std::vector<std::shared_ptr<UI::Button>> m_itemButtons;
    int m_count { 0 };
    UI::Button* m_selectedButton { nullptr };
    UI::Font m_font { UI::Font::systemFont(13) };
    double m_segmentWidth { 0 };
    bool m_segmentAutoWidth { false };
    // Buttons whose normal and highlighted images were swapped for their selection.
    std::set<UI::Button*> m_swapped;
};
