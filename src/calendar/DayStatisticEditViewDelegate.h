/*
 * Carries a header's delete tap to its owner; ignored by default.
 */
#pragma once

class DayStatisticEditView;

class DayStatisticEditViewDelegate {
public:
    virtual ~DayStatisticEditViewDelegate() = default;
    virtual void deleteButtonTappedInDayStatisticEditView(DayStatisticEditView&) { }
};
