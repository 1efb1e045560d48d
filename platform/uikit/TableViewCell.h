/*
 * Declares the table row view and the enums that pick its layout style, selection look and
 * accessory. Cells are built in two phases: create() or make<T>() allocates the object and then
 * runs the virtual initWithStyle(), so a subclass's override takes part in construction. The
 * one-argument setSelected() and setHighlighted() forward to the virtual two-argument forms with
 * animation off, so those two-argument forms are the ones a subclass overrides.
 */
#pragma once

#include <string>

#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/View.h"

namespace ui {

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };
enum class TableViewCellAccessoryType {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3,
    DetailButton = 4,
};

// A row of a table: a content view holding the style's labels and image, an accessory on the
// right, backgrounds for the normal and selected looks, and the selected and highlighted states.
// Cells are reused: the table calls prepareForReuse() before handing one out again.
class TableViewCell : public View {
  public:
    // With no arguments this gives a Default-style cell with an empty reuse identifier.
    static ns::Ref<TableViewCell> create(TableViewCellStyle style = TableViewCellStyle::Default,
                                         const std::string& reuseIdentifier = {});
    // Makes a cell of class T and runs its initWithStyle().
    template <class T>
    static ns::Ref<T> make(TableViewCellStyle style, const std::string& reuseIdentifier) {
        auto cell = ns::make<T>();
        // initWithStyle() is virtual, so a T that overrides it runs its own setup here; the
        // returned cell is only complete after this call.
        cell->initWithStyle(style, reuseIdentifier);
        return cell;
    }
    // Two-phase initialisation: 320 by 44 points with its content view.
    virtual void initWithStyle(TableViewCellStyle style, const std::string& reuseIdentifier);

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Empty until initWithStyle() has built the content view.
    const ns::Ref<View>& contentView() const { return contentView_; }
    // Created on first use.
    ns::Ref<Label> textLabel();
    // nullptr for the default style.
    ns::Ref<Label> detailTextLabel();
    ns::Ref<ImageView> imageView();

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType t);
    const ns::Ref<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(ns::Ref<View> view);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
    const ns::Ref<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(ns::Ref<View> view);
    const ns::Ref<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(ns::Ref<View> view);
    long indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(long level);
    double indentationWidth() const { return indentationWidth_; }
    void setIndentationWidth(double w);
    cg::EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(cg::EdgeInsets e) { separatorInset_ = e; }

    bool isSelected() const { return selected_; }
    // Not virtual: overriding this form alone would miss calls made to the two-argument one, so
    // subclasses override setSelected(bool, bool).
    void setSelected(bool on) { setSelected(on, false); }
    virtual void setSelected(bool on, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on) { setHighlighted(on, false); }
    virtual void setHighlighted(bool on, bool animated);
    bool isEditing() const { return editing_; }
    // The base version only records the flag; it neither lays out nor redraws.
    virtual void setEditing(bool on, bool animated) { editing_ = on; }

    virtual void prepareForReuse();
    void layoutSubviews() override;
    std::string describe() const override;

  private:
    void showSelectedLook();

    TableViewCellStyle style_ = TableViewCellStyle::Default;
    std::string reuseIdentifier_;
    ns::Ref<View> contentView_;
    ns::Ref<Label> textLabel_, detailTextLabel_;
    ns::Ref<ImageView> imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    ns::Ref<View> accessoryView_;
    ns::Ref<View> builtInAccessory_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    ns::Ref<View> backgroundView_, selectedBackgroundView_, defaultSelectedBackground_;
    long indentationLevel_ = 0;
    double indentationWidth_ = 10;
    cg::EdgeInsets separatorInset_{0, 15, 0, 0};
    // Selected and highlighted are separate flags, and both are off for a new cell.
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
};

}  // namespace ui
