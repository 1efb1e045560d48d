/*
 * Declares a multi-line text view and the delegate it consults. The delegate's methods default to
 * allowing every change and ignoring every notice, so a delegate overrides only the ones it needs.
 * The view holds it weakly and calls it around beginning, ending and changing an edit.
 */
#pragma once

#include <string>

#include "uikit/AttributedString.h"
#include "uikit/Font.h"
#include "uikit/TextField.h"
#include "uikit/View.h"

namespace ui {

class TextView;

// What a text view asks of and tells its delegate. Unanswered questions count as yes.
class TextViewDelegate {
  public:
    virtual ~TextViewDelegate() = default;
    // Returning false keeps the view from becoming first responder and from starting an edit.
    virtual bool textViewShouldBeginEditing(TextView& view) { return true; }
    virtual void textViewDidBeginEditing(TextView& view) {}
    virtual bool textViewShouldEndEditing(TextView& view) { return true; }
    virtual void textViewDidEndEditing(TextView& view) {}
    // The range arrives already clamped to the text, in UTF-16 units; returning false leaves the
    // text unchanged.
    virtual bool textViewShouldChangeTextInRangeReplacementText(TextView& view, Range range, const std::string& text) {
        return true;
    }
    // Called after the text changed and before the change notification is posted.
    virtual void textViewDidChange(TextView& view) {}
};

// Several lines of text, editable while it is the first responder (when editable). The text is
// laid out within the bounds less the container insets.
class TextView : public View {
  public:
    static ns::Ref<TextView> create(const cg::Rect& frame = cg::RectZero);
    void initWithFrame(const cg::Rect& frame) override;

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const ns::Ref<AttributedString>& attributedText() const { return attributedText_; }
    void setAttributedText(ns::Ref<AttributedString> text);
    // The system font at 12 points by default.
    const ns::Ref<Font>& font() const { return font_; }
    void setFont(ns::Ref<Font> font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    bool isEditable() const { return editable_; }
    void setEditable(bool on);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool on) { selectable_ = on; }
    cg::EdgeInsets textContainerInset() const { return inset_; }
    void setTextContainerInset(cg::EdgeInsets e);
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType t) { keyboardType_ = t; }
    ns::Weak<TextViewDelegate> delegate() const { return delegate_; }
    void setDelegate(ns::Weak<TextViewDelegate> d) { delegate_ = std::move(d); }
    ns::Ref<View> inputView() const override { return inputView_; }
    void setInputView(ns::Ref<View> v) { inputView_ = std::move(v); }
    ns::Ref<View> inputAccessoryView() const override { return inputAccessoryView_; }
    void setInputAccessoryView(ns::Ref<View> v) { inputAccessoryView_ = std::move(v); }
    bool isEditing() const { return editing_; }

    // Only an editable view can become first responder, and becoming first responder is what
    // starts editing.
    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Appends at the end of the text; there is no cursor position.
    bool insertText(const std::string& text);
    bool deleteBackward();
    // Returns false when no edit is active or the delegate refuses the change.
    bool replaceRange(Range range, const std::string& text);

    // The size of the laid-out text plus the insets, at the view's width.
    cg::Size contentSize();
    // Uses the given width when positive, otherwise the bounds' width; the height covers all
    // wrapped lines plus the insets, rounded up.
    cg::Size sizeThatFits(cg::Size size) override;
    void drawRect(const cg::Rect& rect) override;
    std::string describe() const override;

  private:
    // Returns the attributed text when set, otherwise the plain string wrapped in an attributed
    // string.
    AttributedString displayed() const;

    std::string text_;
    // Null after setText or any edit; the plain string is then shown in font_ and textColor_.
    ns::Ref<AttributedString> attributedText_;
    ns::Ref<Font> font_;
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Natural;
    bool editable_ = true;
    bool selectable_ = true;
    cg::EdgeInsets inset_{8, 5, 8, 5};
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    KeyboardType keyboardType_ = KeyboardType::Default;
    // Weak, so the view does not keep its delegate alive; a released delegate is simply skipped.
    ns::Weak<TextViewDelegate> delegate_;
    ns::Ref<View> inputView_, inputAccessoryView_;
    // Changes only when becoming or resigning first responder succeeds; replaceRange refuses edits
    // while it is false.
    bool editing_ = false;
};

}  // namespace ui
