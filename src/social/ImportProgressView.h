#pragma once

#include <ui/Label.h>
#include <ui/ProgressView.h>
#include <ui/View.h>

#include <memory>
#include <string>

// What the window shows while a long import of a shared file prepares its asanas: the window dimmed
// (its screens take no touches meanwhile), and over it a panel with the file's name and how many of
// its asanas are done. It lies below alerts, so a question or a refusal is never hidden by it.
class ImportProgressView : public UI::View {
public:
    ImportProgressView();
    std::string className() const override { return "ImportProgressView"; }

    // Puts the overlay over the window, or takes it away.
    void show();
    void hide();
    bool isShown() const { return superview() != nullptr; }

    void setFileName(std::string const& name);
    void setProgress(size_t done, size_t total);

    UI::Label& titleLabel() const { return *m_titleLabel; }
    UI::Label& countLabel() const { return *m_countLabel; }
    UI::ProgressView& bar() const { return *m_bar; }

    void layoutSubviews() override;
    void draw(UI::Painter& painter, UI::Rect const& dirty) override;

private:
    UI::Rect panelRect() const;

    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::Label> m_countLabel;
    std::shared_ptr<UI::ProgressView> m_bar;
};
