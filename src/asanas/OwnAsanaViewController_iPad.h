/*
 * Extends the own-asana form with a small table of editable cells for the Sanskrit and English
 * names, and acts as the delegate those cells report to when editing begins and ends. The two
 * names are held here as optional strings, so a name never set can be told from one set to empty
 * text. The table, its cells and the popover are held through shared pointers, while the opener is
 * known only by a plain pointer that may be null.
 */
#pragma once

#include "OwnAsanaViewController.h"
#include "OwnAsanaViewController_iPadDelegate.h"

#include <controls/HXEditableValueTableViewCell.h>
#include <ui/PopoverController.h>

#include <memory>
#include <optional>
#include <string>

// The own-asana form as shown on the tablet: the two names above the rest, the checks before a
// save, one save at a time (Save and Cancel wait while it runs), the photo library in a popover and
// the close flow through its delegate.
class OwnAsanaViewController_iPad final : public OwnAsanaViewController, public HXEditableValueTableViewCellDelegate {
public:
    OwnAsanaViewController_iPad();
    ~OwnAsanaViewController_iPad() override;
    std::string className() const override { return "OwnAsanaViewController_iPad"; }

    static std::shared_ptr<OwnAsanaViewController_iPad> create(bool editMode, std::shared_ptr<Asana> editedAsana);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    std::string portraitBackgroundImageName() const override { return "modal_view_background.jpg"; }
    std::string landscapeBackgroundImageName() const override { return "modal_view_background.jpg"; }
    void layoutForm() override;

    void leftNavigationButtonTapped() override;
    void rightNavigationButtonTapped() override;
    std::optional<AsanaInfo> preparedAsanaInfoDictionary() override;
    void resignFirstRespondersFromTextComponents() override;

    void showImagePicker(UI::ImagePickerController::SourceType source, bool forVideo) override;
    void didFinishWithCamera() override;
    // Declaring this overload hides the base class's other overloads of the same name; the
    // using-declaration below it keeps them callable on this class.
    void didDismissWithButtonIndex(UI::AlertView& alert, int index) override;
    using OwnAsanaViewController::didDismissWithButtonIndex;

    int numberOfRowsInSection(UI::TableView& table, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void setupCell(HXEditableValueTableViewCell& cell, UI::IndexPath indexPath);
    void didBeginEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell) override;
    void didEndEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell) override;

    std::optional<std::string> const& sanskritName() const { return m_sanskritName; }
    void setSanskritName(std::optional<std::string> name) { m_sanskritName = std::move(name); }
    std::optional<std::string> const& englishName() const { return m_englishName; }
    void setEnglishName(std::optional<std::string> name) { m_englishName = std::move(name); }
    OwnAsanaViewController_iPadDelegate* delegate() const { return m_delegate; }
    void setDelegate(OwnAsanaViewController_iPadDelegate* delegate) { m_delegate = delegate; }
    // Dereferences the table pointer without a check, so it may be called only once the table
    // exists.
    UI::TableView& namesTableView() const { return *m_namesTableView; }
    std::shared_ptr<UI::PopoverController> const& imagePickerPopoverController() const { return m_imagePickerPopoverController; }
    // The result is a plain pointer that keeps no cell alive; a caller should not store it beyond
    // the form's life.
    HXEditableValueTableViewCell* nameCell(int row) const;

private:
    void closeForm();

    std::shared_ptr<UI::TableView> m_namesTableView;
    // Room for two cells, so the only valid indices are 0 and 1.
    std::shared_ptr<HXEditableValueTableViewCell> m_nameCells[2];
    std::optional<std::string> m_sanskritName;
    std::optional<std::string> m_englishName;
    std::optional<UI::IndexPath> m_selectedCellIndexPath;
    // Not owned: an opener that goes away before the form has to call setDelegate(nullptr) first.
    OwnAsanaViewController_iPadDelegate* m_delegate { nullptr };
    std::shared_ptr<UI::PopoverController> m_imagePickerPopoverController;
};
