#pragma once

#include "ZelvoProgramForm.h"

#include <foundation/NotificationCenter.h>
#include <ui/PopoverController.h>

// The request form as the application shows it: a form sheet with a Close button, the gender list,
// the library in a popover or the camera in a modal screen, table columns for the tablet's width,
// and room under the table while the keyboard is up.
class ZelvoProgramForm_iPad : public ZelvoProgramForm {
public:
    ZelvoProgramForm_iPad();
    ~ZelvoProgramForm_iPad() override;
    std::string className() const override { return "ZelvoProgramForm_iPad"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::string portraitBackgroundImageName() const override { return "modal_view_background.jpg"; }
    std::string landscapeBackgroundImageName() const override { return "modal_view_background.jpg"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    void setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath) override;
    void showGroupController() override;
    void showPopoverWithTag(int tag);
    void hideImagePicker() override;
    // Close.
    void leftNavigationButtonTapped() override;
    void rightNavigationButtonTapped() override;
    void didDismissWithButtonIndex(UI::ActionSheet& sheet, int index) override;
    using ZelvoProgramForm::didDismissWithButtonIndex;

    void keyboardDidShow();
    void keyboardDidHide();

    std::shared_ptr<UI::PopoverController> const& imagePickerPopoverController() const { return m_imagePickerPopoverController; }

protected:
    void choosePhotoWithTag(int tag) override;
    void closeAfterSending() override;

private:
    std::shared_ptr<UI::PopoverController> m_imagePickerPopoverController;
    Foundation::ObserverToken m_keyboardShown;
    Foundation::ObserverToken m_keyboardHidden;
};
