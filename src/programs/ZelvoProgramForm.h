#pragma once

#include "ProgramForm.h"
#include "TextViewController.h"

#include <controls/HXEditableValueTableViewCell.h>
#include <helpers/TypedNumber.h>
#include <mail/HXMailer.h>
#include <screens/HXSingleSelectController.h>
#include <ui/ActionSheet.h>
#include <ui/AlertView.h>
#include <ui/Button.h>
#include <ui/ImagePickerController.h>
#include <ui/Label.h>
#include <ui/TableView.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

// The program request form: the user's personal data, the questionnaire of "RequestProgram.plist"
// and two photos (side view and front view), mailed to the maker through the mail relay. Nothing
// entered is stored: the entries live as long as the form. The tablet subclass gives the device
// hooks (the gender list, the photo source, closing).
class ZelvoProgramForm : public ProgramForm,
                         public UI::TableViewDataSource,
                         public UI::TableViewDelegate,
                         public HXEditableValueTableViewCellDelegate,
                         public HXSingleSelectControllerDelegate,
                         public TextViewControllerDelegate,
                         public UI::ImagePickerControllerDelegate,
                         public UI::ActionSheetDelegate,
                         public UI::AlertViewDelegate,
                         public HXMailerDelegate {
public:
    static constexpr char const* MailboxSetting = "RequestMailboxAddress";
    static constexpr char const* MailSubject = "Zelvo Program Request Form";
    static constexpr char const* ValueCellIdentifier = "ValueCellIdentifier";
    enum PhotoTag : int { SideViewTag = 1, FullFaceTag = 2 };
    // Pictures taller than this are scaled down to it when picked.
    static constexpr double MaximumPhotoHeight = 500;

    ZelvoProgramForm();
    ~ZelvoProgramForm() override;
    std::string className() const override { return "ZelvoProgramForm"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // Table.
    int numberOfSectionsInTableView(UI::TableView&) override;
    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::View> viewForHeaderInSection(UI::TableView& table, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;

    std::optional<Foundation::Array> sortedDataItems() const override;
    // The text of a gender group: "Male" and "Female" from the strings table, the two others as
    // they stand; nothing for any other number.
    static std::optional<std::string> textForGroup(int64_t group);
    virtual void setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath);
    virtual void showGroupController() { }
    virtual void hideImagePicker();
    void reload();

    // The request as it is mailed.
    std::string requestMessage() const;
    std::vector<Foundation::Dictionary> requestAttachments() const;

    // Answers of the screens the form opens.
    void mailerDidFail(HXMailer*) override;
    void mailerDidFinish(HXMailer*) override;
    void willSaveInTextViewController(TextViewController&) override;
    void willCancelInTextViewController(TextViewController&) override;
    void hxSingleSelectControllerDidSelectItemAtIndex(HXSingleSelectController&, int index) override;
    void willDismissHXSingleSelectController(HXSingleSelectController&) override;
    void didBeginEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell) override;
    void didEndEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell) override;
    void didFinishPickingMediaWithInfo(UI::ImagePickerController& picker, UI::ImagePickerInfo const& info) override;
    void imagePickerControllerDidCancel(UI::ImagePickerController&) override;
    void didDismissWithButtonIndex(UI::ActionSheet& sheet, int index) override;
    void didDismissWithButtonIndex(UI::AlertView& alert, int index) override;

    virtual void sendButtonTouched();
    virtual void sideViewButtonTouched();
    virtual void fullFaceButtonTouched();

    // State.
    std::string const& email() const { return m_email; }
    void setEmail(std::string email) { m_email = std::move(email); }
    int64_t group() const { return m_group; }
    void setGroup(int64_t group) { m_group = group; }
    std::optional<std::string> const& age() const { return m_age; }
    void setAge(std::optional<std::string> age) { m_age = std::move(age); }
    float weight() const { return m_weight; }
    void setWeight(float weight) { m_weight = weight; }
    float height() const { return m_height; }
    void setHeight(float height) { m_height = height; }
    int32_t measuringSystem() const { return m_measuringSystem; }
    void setMeasuringSystem(int32_t system) { m_measuringSystem = system; }
    UI::ImageRef const& sideViewImage() const { return m_sideViewImage; }
    void setSideViewImage(UI::ImageRef image) { m_sideViewImage = std::move(image); }
    UI::ImageRef const& fullFaceImage() const { return m_fullFaceImage; }
    void setFullFaceImage(UI::ImageRef image) { m_fullFaceImage = std::move(image); }
    std::optional<UI::IndexPath> const& selectedCellIndexPath() const { return m_selectedCellIndexPath; }
    HXMailer* mailer() const { return m_mailer.get(); }
    Foundation::Array const& groupedDataArray() const { return m_groupedDataArray; }
    void setGroupedDataArray(Foundation::Array groups);

    std::shared_ptr<UI::TableView> const& tableView() const { return m_tableView; }
    std::shared_ptr<UI::Button> const& sideViewButton() const { return m_sideViewButton; }
    std::shared_ptr<UI::Button> const& fullFaceButton() const { return m_fullFaceButton; }
    std::shared_ptr<UI::Button> const& sendButton() const { return m_sendButton; }

protected:
    // The photo source: the camera or the library, by sheet or at once (tag 1 side, 2 front).
    virtual void choosePhotoWithTag(int tag);
    // After a successful send; the base leaves its navigation controller.
    virtual void closeAfterSending();
    void presentPicker(UI::ImagePickerController::SourceType source, int tag);

    Foundation::Value const* itemAt(UI::IndexPath indexPath) const;
    Foundation::Value* mutableItemAt(UI::IndexPath indexPath);
    int64_t itemType(UI::IndexPath indexPath) const;
    static void showAlert(std::string const& key);
    // The disabled accessory of the text, choice and gender rows.
    std::shared_ptr<UI::Button> accessoryButton(int tag) const;

    std::shared_ptr<UI::ActionSheet> m_photoSheet;

private:
    void fillFromProfile();
    void loadQuestionnaire();
    void buildHeader();
    void buildFooter();
    void endEditing();
    // The rule of a row that takes a typed number: age, weight and height of the personal data in
    // the form's units, whole or decimal answers of the questionnaire; none for other rows.
    std::optional<TypedNumber::Rule> numberRule(UI::IndexPath row) const;
    TypedNumber::Reading readTypedNumber(UI::IndexPath row, std::string const& text) const;
    // What the row's field takes key by key; none for a row of text.
    std::optional<TypedNumber::Form> typedForm(UI::IndexPath row) const;
    // Stores the number typed in the row (blank is 0, no answer given); a text refused by the
    // row's rule is kept for its field and for Send, which refuses it (false), and nothing is stored.
    bool keepTypedNumber(UI::IndexPath row, std::string const& text);

    static constexpr double MaximumAnswer = 9999;

    std::string m_email;
    int64_t m_group { 1 };
    std::optional<std::string> m_age;
    float m_weight { 0 };
    float m_height { 0 };
    int32_t m_measuringSystem { 0 };
    UI::ImageRef m_sideViewImage;
    UI::ImageRef m_fullFaceImage;
    std::optional<UI::IndexPath> m_selectedCellIndexPath;
    std::unique_ptr<HXMailer> m_mailer;
    Foundation::Array m_groupedDataArray;
    bool m_questionnaireLoaded { false };
    // The row each value cell stands for, so a cell that ends its editing after scrolling away
    // still stores into its own row.
    struct EditableRow {
        std::weak_ptr<HXEditableValueTableViewCell> cell;
        UI::IndexPath indexPath;
    };
    std::map<HXEditableValueTableViewCell const*, EditableRow> m_editableRows;
    // Texts of number rows (age, weight, height, answers) that were refused, by (section, row): kept
    // in their fields and refused at Send instead of being stored as some other number.
    std::map<std::pair<int, int>, std::string> m_unreadableNumbers;

    std::shared_ptr<UI::TableView> m_tableView;
    std::shared_ptr<UI::Label> m_commentLabel;
    std::shared_ptr<UI::Label> m_photosLabel;
    std::shared_ptr<UI::Button> m_sideViewButton;
    std::shared_ptr<UI::Button> m_fullFaceButton;
    std::shared_ptr<UI::View> m_footerView;
    std::shared_ptr<UI::Button> m_sendButton;
    std::shared_ptr<UI::AlertView> m_confirmation;
};
