#pragma once

#include <controls/HXEditableValueTableViewCell.h>
#include <helpers/TypedNumber.h>
#include <screens/HXViewController.h>
#include <ui/IndexPath.h>
#include <ui/TableView.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

class Options;
class UserListDelegate;

// The base of every profile screen: the values of the one profile being created or edited, copied
// in from a stored profile when one is edited, and the grouped table that shows them. The stored
// password hash is never copied: the password fields start empty and "unchanged".
class ProfileStepController : public HXViewController, public UI::TableViewDataSource, public UI::TableViewDelegate,
                              public HXEditableValueTableViewCellDelegate {
public:
    ProfileStepController();
    ~ProfileStepController() override;
    std::string className() const override { return "ProfileStepController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfRowsInSection(UI::TableView&, int) override { return 0; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView&, UI::IndexPath) override { return nullptr; }

    std::optional<std::string> const& name() const { return m_name; }
    // Kept as it is stored and shown (NameLimits::cleanedName); the checks ask
    // NameLimits::isBlankName, so that a name of nothing but spaces, controls or marks reads as blank.
    void setName(std::optional<std::string> const& name);
    std::optional<std::string> const& email() const { return m_email; }
    void setEmail(std::optional<std::string> email) { m_email = std::move(email); }
    std::optional<std::string> const& password() const { return m_password; }
    void setPassword(std::optional<std::string> password);
    std::optional<std::string> const& repeatPassword() const { return m_repeatPassword; }
    void setRepeatPassword(std::optional<std::string> password);
    // Made on first read and kept, so the folder, the stored profile and the login report agree.
    std::string const& userUUID();
    void setUserUUID(std::string uuid) { m_userUUID = std::move(uuid); }
    std::optional<std::string> const& age() const { return m_age; }
    void setAge(std::optional<std::string> age) { m_age = std::move(age); }
    float weight() const { return m_weight; }
    void setWeight(float weight) { m_weight = weight; }
    float height() const { return m_height; }
    void setHeight(float height) { m_height = height; }
    int group() const { return m_group; }
    void setGroup(int group) { m_group = group; }
    int measuringSystem() const { return m_measuringSystem; }
    void setMeasuringSystem(int system) { m_measuringSystem = system; }
    std::shared_ptr<Options> const& options() const { return m_options; }
    void setOptions(std::shared_ptr<Options> options) { m_options = std::move(options); }
    std::optional<UI::IndexPath> const& selectedCellIndexPath() const { return m_selectedCellIndexPath; }
    UserListDelegate* delegate() const { return m_delegate; }
    void setDelegate(UserListDelegate* delegate) { m_delegate = delegate; }
    // Whether the password field, and the repeated password's field, were edited. A field not
    // edited stands for the stored password.
    bool passwordEdited() const { return m_passwordEdited; }
    bool repeatPasswordEdited() const { return m_repeatPasswordEdited; }
    // Whether the edited profile is protected (it shows a placeholder in the password fields).
    bool hadPassword() const { return m_hadPassword; }

    std::shared_ptr<UI::TableView> const& tableView() const { return m_tableView; }

    void didBeginEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell) override;

protected:
    // Ends the editing of the row being edited, so that its text reaches the fields.
    void endEditingSelectedCell();
    void clearSelectedCellIndexPath() { m_selectedCellIndexPath.reset(); }
    // Texts as the checks see them: white space and newlines trimmed from both ends.
    static bool isBlank(std::optional<std::string> const& text);
    static bool isWellFormedEmail(std::string const& email);
    // Sends the login report when a delegate is set.
    void reportLogin();
    // The weight and height rows of the body section: the value in the profile's units, or the text
    // refused there, and the unit beside it, under the given caption.
    void fillWeightRow(HXEditableValueTableViewCell& cell, std::string const& caption);
    void fillHeightRow(HXEditableValueTableViewCell& cell, std::string const& caption);
    // Keeps the typed text of an account row: name, password, repeated password, e-mail (rows 0-3).
    void keepAccountRowText(int row, std::string const& text);
    // The rows of the body section that take typed numbers, in the editor and the second step alike.
    static constexpr int AgeRow = 1;
    static constexpr int WeightRow = 2;
    static constexpr int HeightRow = 3;
    // Keeps the number typed in the age, weight or height row, read in the profile's units: whole
    // years of an age; blank is no age, or a weight or height of 0 (nothing given). A text that
    // cannot be read or lies outside the row's range leaves the value as it was and stays in its
    // field until corrected (false then).
    bool keepNumberRowText(int row, std::string const& text);
    // The text of the row when it was refused, as it stays in the field.
    std::optional<std::string> refusedText(int row) const;
    // Before storing: the refused texts are read once more as the profile now stands; the first
    // that still cannot be kept is refused with an alert that names the field, the text and what
    // the field takes (a number as the language writes it, or its range); true then.
    bool refuseUnreadNumbers();
    // The text read with the row's rule in the profile's units.
    TypedNumber::Reading readNumberRow(int row, std::string const& text) const;

private:
    std::optional<std::string> m_name;
    std::optional<std::string> m_email;
    std::optional<std::string> m_password;
    std::optional<std::string> m_repeatPassword;
    std::string m_userUUID;
    std::optional<std::string> m_age;
    float m_weight { 0 };
    float m_height { 0 };
    // The text of an age, weight or height row that was refused, kept until it is corrected.
    std::map<int, std::string> m_refusedTexts;
    int m_group { 0 };
    int m_measuringSystem { 0 };
    std::shared_ptr<Options> m_options;
    std::optional<UI::IndexPath> m_selectedCellIndexPath;
    UserListDelegate* m_delegate { nullptr };
    bool m_passwordEdited { false };
    bool m_repeatPasswordEdited { false };
    bool m_hadPassword { false };
    std::shared_ptr<UI::TableView> m_tableView;
};
