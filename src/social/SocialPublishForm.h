#pragma once

#include <screens/HXViewController.h>
#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/TextView.h>

#include <memory>
#include <string>

// What the wall-post form and the tweet form have in common: a title, an editable message on a
// panel, the post's name and description, a publish button and cancel, with the tablet and phone
// placements of these views. The forms add their client, their texts and their actions.
class SocialPublishForm : public HXViewController {
public:
    std::shared_ptr<UI::Label> const& titleLabel() const { return m_titleLabel; }
    std::shared_ptr<UI::TextView> const& textView() const { return m_textView; }
    std::shared_ptr<UI::Label> const& nameLabel() const { return m_nameLabel; }
    std::shared_ptr<UI::Label> const& descriptionLabel() const { return m_descriptionLabel; }
    std::shared_ptr<UI::ImageView> const& panelImageView() const { return m_panelImageView; }
    std::shared_ptr<UI::Button> const& publishButton() const { return m_publishButton; }
    // The tablet look's thumbnail under the message; none on the phone.
    std::shared_ptr<UI::ImageView> const& thumbImageView() const { return m_thumbImageView; }

    void loadView() override;
    virtual void publishButtonTouched() = 0;

protected:
    // The form's texts come from this strings table.
    explicit SocialPublishForm(std::string stringsTable);

    std::string text(std::string const& key) const;
    virtual std::string publishButtonTitle() const = 0;

    // The tablet look: the message panel under the title, a thumbnail below it, the name and
    // description beside the thumbnail and a wide publish button.
    void layOutForTablet(std::string const& thumbImageName);
    // The phone look: the publish button is hidden and publishing is the navigation bar's "Post".
    void layOutForPhone(std::string const& panelImageName);
    // The phone's message panel follows the view's width, known once the form is about to appear.
    void placePhoneMessagePanel();
    // The description label as high as its text.
    void fitDescriptionHeight();

private:
    std::string m_stringsTable;
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::TextView> m_textView;
    std::shared_ptr<UI::Label> m_nameLabel;
    std::shared_ptr<UI::ImageView> m_panelImageView;
    std::shared_ptr<UI::Label> m_descriptionLabel;
    std::shared_ptr<UI::Button> m_publishButton;
    std::shared_ptr<UI::ImageView> m_thumbImageView;
};
