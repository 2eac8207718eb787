#pragma once

#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/TableView.h>

#include <memory>
#include <string>
#include <vector>

class Pose;
class ProgramView;

class ProgramViewDelegate {
public:
    virtual ~ProgramViewDelegate() = default;
    virtual void didSelectPoseAtIndex(ProgramView&, int /*index*/) { }
};

// One program in detail: picture and title side by side, the description below, then a heading and
// a row per pose. The view knows nothing of programs beyond the poses it is given.
class ProgramView : public UI::View, public UI::TableViewDataSource, public UI::TableViewDelegate {
public:
    ProgramView();
    std::string className() const override { return "ProgramView"; }

    void setThumb(UI::ImageRef image);
    void setTitle(std::string title) { m_titleLabel->setText(std::move(title)); }
    void setInfo(std::string info);
    // The table reads them when it next loads its data.
    void setSortedPoses(std::vector<std::shared_ptr<Pose>> poses) { m_sortedPoses = std::move(poses); }
    std::vector<std::shared_ptr<Pose>> const& sortedPoses() const { return m_sortedPoses; }
    void selectPoseAtIndex(int index);

    ProgramViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ProgramViewDelegate* delegate) { m_delegate = delegate; }

    void layoutSubviews() override;

    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;

    UI::ImageView& thumbImageView() { return *m_thumbImageView; }
    UI::Label& titleLabel() { return *m_titleLabel; }
    UI::Label& infoLabel() { return *m_infoLabel; }
    UI::Label& posesLabel() { return *m_posesLabel; }
    UI::TableView& tableView() { return *m_tableView; }

private:
    std::shared_ptr<UI::ImageView> m_thumbImageView;
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::Label> m_infoLabel;
    std::shared_ptr<UI::Label> m_posesLabel;
    std::shared_ptr<UI::TableView> m_tableView;
    std::vector<std::shared_ptr<Pose>> m_sortedPoses;
    ProgramViewDelegate* m_delegate { nullptr };
};
