/*
 * Declares the search bar and the delegate it reports to. The bar is privately the delegate of its
 * own text field, so outside code sees only the bar's events, while the text itself is held by the
 * field and read from there.
 */
#pragma once

#include "TextField.h"
#include "View.h"

namespace UI {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    // The default lets editing begin, so a delegate overrides only what it cares about.
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) { }
    virtual void searchBarTextDidEndEditing(SearchBar&) { }
    virtual void textDidChange(SearchBar&, std::string const& /*searchText*/) { }
    virtual void searchBarSearchButtonClicked(SearchBar&) { }
    virtual void searchBarCancelButtonClicked(SearchBar&) { }
};

// A search field on a tinted bar. Its first subview is the bar's background, the second the text
// field (screens that want their own background remove the first).
class SearchBar : public View, private TextFieldDelegate {
public:
    explicit SearchBar(Rect frame = {});
    ~SearchBar() override;
    std::string className() const override { return "SearchBar"; }

    std::string const& text() const { return m_field->text(); }
    void setText(std::string text);
    void setPlaceholder(std::string placeholder) { m_field->setPlaceholder(std::move(placeholder)); }
    Color const& tintColor() const { return m_tint; }
    void setTintColor(Color color);
    bool showsCancelButton() const { return m_showsCancel; }
    void setShowsCancelButton(bool shows, bool animated = false);
    SearchBarDelegate* delegate() const { return m_delegate; }
    // A bare pointer that the bar does not own: a delegate that goes first has to be taken out
    // with null.
    void setDelegate(SearchBarDelegate* delegate) { m_delegate = delegate; }
    // The bar has to stay this field's delegate; another one set here would cut off the editing
    // callbacks and the search key.
    TextField& textField() { return *m_field; }
    // The keyboard's search key.
    void searchButtonClicked();
    void cancelButtonClicked();

    void layoutSubviews() override;

private:
    bool textFieldShouldBeginEditing(TextField&) override;
    void textFieldDidBeginEditing(TextField&) override;
    void textFieldDidEndEditing(TextField&) override;
    bool textFieldShouldReturn(TextField&) override;

    std::shared_ptr<View> m_background;
    std::shared_ptr<TextField> m_field;
    // Null until the cancel button is first shown.
    std::shared_ptr<class Button> m_cancel;
    Color m_tint { Color::rgb255(170, 180, 195) };
    bool m_showsCancel { false };
    SearchBarDelegate* m_delegate { nullptr };
};

}
