#pragma once

#include "MediaPicker.h"
#include "MusicLibrary.h"

#include <ui/TableView.h>
#include <ui/ViewController.h>

#include <memory>
#include <string>

namespace Media {

class MediaPickerController;

class MediaPickerControllerDelegate {
public:
    virtual ~MediaPickerControllerDelegate() = default;
    // The ticked songs in the order they were ticked. The delegate takes the screen away.
    virtual void mediaPickerDidPickMediaItems(MediaPickerController& picker, MediaItemCollection const& collection) = 0;
    virtual void mediaPickerDidCancel(MediaPickerController& picker) = 0;
};

// The screen on which a person picks songs of the music library: the library's songs as a list to
// tick, Cancel and Done on the navigation bar (so it is shown inside a navigation controller).
// Done with nothing ticked counts as Cancel. The library's folder is read again when the screen is made.
class MediaPickerController : public UI::ViewController,
                              public UI::TableViewDataSource,
                              public UI::TableViewDelegate,
                              private MediaPickerDelegate {
public:
    explicit MediaPickerController(MusicLibrary& library = MusicLibrary::defaultLibrary());
    ~MediaPickerController() override;
    std::string className() const override { return "MediaPickerController"; }

    bool allowsPickingMultipleItems() const { return m_picker.allowsPickingMultipleItems(); }
    void setAllowsPickingMultipleItems(bool allows) { m_picker.setAllowsPickingMultipleItems(allows); }
    std::string const& prompt() const { return m_picker.prompt(); }
    void setPrompt(std::string prompt);
    MediaPickerControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(MediaPickerControllerDelegate* delegate) { m_delegate = delegate; }

    MediaPicker& picker() { return m_picker; }
    UI::TableView& tableView();
    void done();
    void cancel();

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    // UI::TableViewDataSource
    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    bool canEditRowAtIndexPath(UI::TableView&, UI::IndexPath) override { return false; }
    // UI::TableViewDelegate
    void didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;

private:
    void mediaPickerDidPickMediaItems(MediaPicker&, MediaItemCollection const& collection) override;
    void mediaPickerDidCancel(MediaPicker&) override;

    MediaPicker m_picker;
    std::string m_folder;
    MediaPickerControllerDelegate* m_delegate { nullptr };
    std::shared_ptr<UI::TableView> m_tableView;
};

}
