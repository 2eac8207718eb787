#pragma once

#include <foundation/Strings.h>
#include <ui/Color.h>
#include <ui/Font.h>
#include <ui/Button.h>
#include <ui/Label.h>

#include <memory>
#include <string>

// Colours and small helpers the profile and option screens share.
namespace UsersLook {

inline UI::Color const LabelColour = UI::Color::rgb255(102, 47, 141);
inline UI::Color const ValueGrey = UI::Color::white(83.0 / 255);
inline UI::Color const Separator = UI::Color::rgb255(223, 124, 230);
inline UI::Color const OptionsSeparator = UI::Color::rgb255(224, 153, 228);
inline UI::Color const DarkShadow = UI::Color::rgb255(42, 0, 24);
inline UI::Color const ButtonShadow = UI::Color::rgb255(142, 0, 66);
inline UI::Color const TitleOrange = UI::Color::rgb255(255, 186, 0);
inline UI::Color const DescriptionPink = UI::Color::rgb255(252, 151, 221);
inline UI::Color const RequiredLilac = UI::Color::rgb255(194, 183, 255);
inline UI::Color const CommentOrange = UI::Color::rgb255(240, 157, 0);

inline std::string localized(char const* key, char const* table = "Localizable")
{
    return Foundation::Strings::localized(key, table);
}

// An empty, clear view: the table background of the option screens.
std::shared_ptr<UI::View> plainBackground();

// One alert with the text as its title and the single "OkButtonTitle" button.
void showAlert(std::string const& title);

// The alert that an option just changed was not stored, saying why as the options manager's last
// refusal tells (the disk full, the user's folder not writable).
void showRefusedChange();

// The alert that a profile (a new one, or changes to one) was not stored ("ProfileSaveErrorAlert"),
// saying why as the options manager's last refusal tells; `folder` is the profile's folder, which a
// refused new profile no longer has.
void showRefusedProfile(std::string const& folder);

std::shared_ptr<UI::Label> makeLabel(UI::Rect frame, std::string const& text, UI::Font font, UI::Color colour,
    UI::TextAlignment alignment = UI::TextAlignment::Left);

// The application's wide button: stretchable backgrounds, bold title with a shadow.
std::shared_ptr<UI::Button> makeWideButton(UI::Rect frame, std::string const& title, char const* normal, char const* highlighted);

// The accessory button of a row that opens a picker, tagged with the row; its owner adds the action.
std::shared_ptr<UI::Button> makeAccessoryButton(int tag);

}
