#pragma once

#include "View.h"

#include <string>
#include <vector>

namespace UI {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView&) = 0;
    virtual int numberOfRowsInComponent(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string titleForRow(PickerView&, int /*row*/, int /*component*/) { return {}; }
    virtual void didSelectRow(PickerView&, int /*row*/, int /*component*/) { }
    // 0 means an equal share of the width.
    virtual double widthForComponent(PickerView&, int) { return 0; }
};

// Wheels of titled rows, each showing the rows around its chosen one. A tap on a row above or below
// the selection band turns the wheel to that row and tells the delegate.
class PickerView : public View {
public:
    explicit PickerView(Rect frame = {});
    std::string className() const override { return "PickerView"; }

    PickerViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(PickerViewDataSource* source);
    PickerViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(PickerViewDelegate* delegate);
    bool showsSelectionIndicator() const { return m_showsIndicator; }
    void setShowsSelectionIndicator(bool value) { m_showsIndicator = value; }

    int numberOfComponents() const;
    int numberOfRowsInComponent(int component) const;
    // -1 when the component has no rows.
    int selectedRowInComponent(int component) const;
    // In code the delegate hears nothing, as on the platform.
    void selectRow(int row, int component, bool animated = false);
    void reloadAllComponents();
    void reloadComponent(int component);
    // What the user turning a wheel does: the delegate hears the new row.
    void turnComponent(int component, int steps);

    void draw(Painter& painter, Rect const& dirty) override;
    void touchesEnded(Touch const& touch) override;
    void touchesBegan(Touch const&) override { }
    // The wheel under the pointer turns a row a notch, downwards to the rows below.
    bool scrollWheel(Point location, double dx, double dy) override;

protected:
    void describeDetails(std::string& line) const override;

private:
    Rect componentRect(int component) const;
    PickerViewDataSource* m_dataSource { nullptr };
    PickerViewDelegate* m_delegate { nullptr };
    std::vector<int> m_selected;
    bool m_showsIndicator { true };
    // The turn a touchpad has made on a wheel that is not yet a whole row.
    int m_wheelTurned { -1 };
    double m_wheelTravel { 0 };
};

}
