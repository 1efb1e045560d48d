#pragma once

#include <optional>
#include <string>
#include <vector>

#include "uikit/View.h"

namespace ui {

class PickerView;

// The picker's rows.
class PickerViewDataSource {
  public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView& picker) = 0;
    virtual int pickerViewNumberOfRowsInComponent(PickerView& picker, int component) = 0;
};

// The picker's titles and sizes, and the rows the user picks. Unanswered questions take the
// defaults noted.
class PickerViewDelegate {
  public:
    virtual ~PickerViewDelegate() = default;
    // nullopt: no title (a "?" is shown).
    virtual std::optional<std::string> pickerViewTitleForRowForComponent(PickerView& picker, int row, int component) {
        return std::nullopt;
    }
    virtual void pickerViewDidSelectRowInComponent(PickerView& picker, int row, int component) {}
    // 0: the picker's width shared equally.
    virtual double pickerViewWidthForComponent(PickerView& picker, int component) { return 0; }
    virtual double pickerViewRowHeightForComponent(PickerView& picker, int component) { return 32; }
};

// Spinning wheels of rows, one per component, headless: the selected row of each wheel is shown
// in the middle with its neighbours. selectRow() moves a wheel without telling the delegate;
// pickRow() is the user's choice and tells it.
class PickerView : public View {
  public:
    static ns::Ref<PickerView> create(const cg::Rect& frame = cg::RectZero);
    void initWithFrame(const cg::Rect& frame) override;

    ns::Weak<PickerViewDataSource> dataSource() const { return dataSource_; }
    void setDataSource(ns::Weak<PickerViewDataSource> d);
    ns::Weak<PickerViewDelegate> delegate() const { return delegate_; }
    void setDelegate(ns::Weak<PickerViewDelegate> d);
    bool showsSelectionIndicator() const { return showsSelectionIndicator_; }
    void setShowsSelectionIndicator(bool on) { showsSelectionIndicator_ = on; }

    int numberOfComponents() const;
    int numberOfRowsInComponent(int component) const;
    // Asks the data source again; each selection is kept within the new rows.
    void reloadAllComponents();
    void reloadComponent(int component);
    // -1 when the component has no rows.
    int selectedRowInComponent(int component) const;
    void selectRow(int row, int component, bool animated = false);
    // As a person would: moves the wheel and tells the delegate.
    void pickRow(int row, int component);
    // The title the delegate gives, or "".
    std::string titleForRow(int row, int component) const;
    cg::Size rowSizeForComponent(int component) const;

    cg::Size sizeThatFits(cg::Size size) override { return {bounds().size.width, 216}; }
    void drawRect(const cg::Rect& rect) override;

  private:
    ns::Weak<PickerViewDataSource> dataSource_;
    ns::Weak<PickerViewDelegate> delegate_;
    std::vector<int> selected_;
    std::vector<int> rows_;
    bool showsSelectionIndicator_ = false;
};

}  // namespace ui
