#pragma once

#include <ui/Button.h>
#include <ui/TableViewCell.h>

// A read-only caption and value with an accessory button image, for rows that open a picker. The
// accessory only shows; a tap on it does nothing of its own.
class HXValueTableViewCell : public UI::TableViewCell {
public:
    explicit HXValueTableViewCell(std::string reuseIdentifier);
    std::string className() const override { return "HXValueTableViewCell"; }
    double labelWidth() const { return m_labelWidth; }
    void setLabelWidth(double width) { m_labelWidth = width; }
    double valueWidth() const { return m_valueWidth; }
    void setValueWidth(double width) { m_valueWidth = width; }
    void layoutSubviews() override;

private:
    double m_labelWidth { 60 };
    double m_valueWidth { 0 };
};
