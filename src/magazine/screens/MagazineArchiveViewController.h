/*
 * These table-driven screens let the reader pick a span of time and hand it to a delegate as two
 * optional dates. The base screen is meant to serve as data source and delegate of its table, and
 * the date chooser derives from it, overriding the row methods but working on the same pair of
 * dates. The opener seeds the range with the setters and sets the delegate before showing the
 * screen. Each tablet class derives from the phone class with the same job, so the table behaviour
 * is shared and only the overridden parts differ.
 */
#pragma once

#include <foundation/Value.h>
#include <screens/DateController.h>
#include <screens/HXViewController.h>
#include <ui/TableView.h>

#include <optional>

// Declared ahead because the delegate interface takes the screen by reference before the class is
// defined.
class MagazineArchiveViewController;

class MagazineArchiveViewControllerDelegate {
public:
    virtual ~MagazineArchiveViewControllerDelegate() = default;
    // Either end may be empty, so an implementer has to handle a missing date. The empty body
    // makes the override optional.
    virtual void magazineArchiveViewController(MagazineArchiveViewController&, std::optional<Foundation::Date> /*from*/,
        std::optional<Foundation::Date> /*to*/) { }
};

// The archive choice: the last week, the last month, or two chosen dates (a pushed date chooser).
// The range goes to the delegate; the list screen applies it and closes this one.
class MagazineArchiveViewController : public HXViewController, public UI::TableViewDataSource, public UI::TableViewDelegate {
public:
    static constexpr char const* CellIdentifier = "MagazineArchiveCell";

    MagazineArchiveViewController();
    ~MagazineArchiveViewController() override;
    std::string className() const override { return "MagazineArchiveViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;

    // The section index is ignored, so the count holds for a table of one section. The date
    // chooser overrides it with 2, and cellForRowAtIndexPath and didSelectRowAtIndexPath have to
    // be changed together with it.
    int numberOfRowsInSection(UI::TableView&, int) override { return 3; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;

    std::optional<Foundation::Date> fromDate() const { return m_fromDate; }
    std::optional<Foundation::Date> toDate() const { return m_toDate; }
    // Only stores the date. Neither the table nor the delegate is told, so a caller that changes
    // it on a visible screen has to refresh the rows itself.
    void setFromDate(std::optional<Foundation::Date> date) { m_fromDate = date; }
    void setToDate(std::optional<Foundation::Date> date) { m_toDate = date; }
    MagazineArchiveViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(MagazineArchiveViewControllerDelegate* delegate) { m_delegate = delegate; }
    std::shared_ptr<UI::View> const& containerView() const { return m_containerView; }
    std::shared_ptr<UI::TableView> const& tableView() const { return m_tableView; }
    virtual bool isTabletForm() const { return false; }

protected:
    std::shared_ptr<UI::TableViewCell> makeCell(UI::TableView& table);
    void report(std::optional<Foundation::Date> from, std::optional<Foundation::Date> to);
    // Protected rather than private so that the date chooser can read and write the same pair the
    // setters fill. An empty optional means that no date is set for that end.
    std::optional<Foundation::Date> m_fromDate;
    std::optional<Foundation::Date> m_toDate;

private:
    // Not owned. Whoever is set here has to outlive the screen or clear the pointer first.
    MagazineArchiveViewControllerDelegate* m_delegate { nullptr };
    std::shared_ptr<UI::View> m_containerView;
    std::shared_ptr<UI::TableView> m_tableView;
};

// In a popover on the tablet.
class MagazineArchiveViewController_iPad : public MagazineArchiveViewController {
public:
    std::string className() const override { return "MagazineArchiveViewController_iPad"; }
    void loadView() override;
    void viewDidLoad() override;
    bool isTabletForm() const override { return true; }
};

// The reader's own range: a From and a To row, each opening the date picker; Done reports them.
class MagazineArchiveChooseDateViewController : public MagazineArchiveViewController, public DateControllerDelegate {
public:
    std::string className() const override { return "MagazineArchiveChooseDateViewController"; }
    void viewDidLoad() override;
    int numberOfRowsInSection(UI::TableView&, int) override { return 2; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void rightNavigationButtonTapped() override;
    void dateControllerDidSelectDate(DateController& controller, Foundation::Date date) override;
    void willDismissDateController(DateController& controller) override;

protected:
    // Virtual because the tablet form replaces the way the picker is closed.
    virtual void closePicker();
    std::shared_ptr<DateController> m_picker;
};

// Derives from the phone chooser, not from the tablet archive screen, so the two rows and the
// picker callbacks are inherited while isTabletForm has to be overridden here again.
class MagazineArchiveChooseDateViewController_iPad : public MagazineArchiveChooseDateViewController {
public:
    std::string className() const override { return "MagazineArchiveChooseDateViewController_iPad"; }
    void loadView() override;
    void viewDidLoad() override;
    bool isTabletForm() const override { return true; }
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;

protected:
    void closePicker() override;
};
