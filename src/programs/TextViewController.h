#pragma once

#include <screens/HXViewController.h>
#include <ui/Label.h>
#include <ui/TextView.h>

#include <memory>

class TextViewController;

// Both optional; the delegate closes the screen on either.
class TextViewControllerDelegate {
public:
    virtual ~TextViewControllerDelegate() = default;
    // A non-empty answer: the delegate reads the text view's text.
    virtual void willSaveInTextViewController(TextViewController&) { }
    // Cancel, or Save before anything was typed.
    virtual void willCancelInTextViewController(TextViewController&) { }
};

// The free-text answer of a questionnaire item: a typing area on a panel, a note under it, Cancel
// and Save in the bar. Until the user starts typing, an area without an answer shows the question
// (the screen's title) in grey; that placeholder is never saved.
class TextViewController : public HXViewController, public UI::TextViewDelegate {
public:
    TextViewController();
    ~TextViewController() override;
    std::string className() const override { return "TextViewController"; }

    void loadView() override;
    std::string portraitBackgroundImageName() const override { return "modal_view_background.jpg"; }
    std::string landscapeBackgroundImageName() const override { return "modal_view_background.jpg"; }
    UI::ImageRef navigationButtonImageForState(unsigned state) const override;
    UI::ImageRef backNavigationButtonImageForState(unsigned state) const override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;

    void textViewDidBeginEditing(UI::TextView&) override;
    // Cancel and Save.
    void leftNavigationButtonTapped() override;
    void rightNavigationButtonTapped() override;

    TextViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextViewControllerDelegate* delegate) { m_delegate = delegate; }
    UI::TextView& textView() { return *m_textView; }
    UI::Label& commentLabel() { return *m_commentLabel; }
    bool isEdited() const { return m_isEdited; }

private:
    std::shared_ptr<UI::TextView> m_textView;
    std::shared_ptr<UI::Label> m_commentLabel;
    TextViewControllerDelegate* m_delegate { nullptr };
    bool m_isEdited { false };
};
