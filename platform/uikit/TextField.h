/*
 * Declares the single-line text field, the delegate it consults, and the enums for its border,
 * side-view modes and keyboard traits. The text is kept as UTF-8 while every range passed to the
 * delegate counts UTF-16 units. Keyboard and input traits are plain stored values, while the look
 * setters schedule a redraw and the side-view setters a relayout. The rect methods are layered:
 * editing and placeholder rects default to the text rect, which subtracts the side-view rects, so
 * overriding one moves what drawing uses.
 */
#pragma once

#include <string>

#include "uikit/AttributedString.h"
#include "uikit/Control.h"
#include "uikit/Font.h"
#include "uikit/Image.h"

namespace ui {

// Declared ahead so the delegate's methods can take a TextField&.
class TextField;

enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
// How the side views follow editing: WhileEditing shows them only while editing, UnlessEditing
// only while not, Never not at all.
enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };
enum class ReturnKeyType { Default = 0, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class KeyboardType {
    Default = 0,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad,
    Twitter,
    WebSearch
};
enum class TextAutocapitalizationType { None = 0, Words, Sentences, AllCharacters };
enum class TextAutocorrectionType { Default = 0, No, Yes };

// What a text field asks of and tells its delegate. Unanswered questions count as yes.
class TextFieldDelegate {
  public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& field) { return true; }
    virtual void textFieldDidBeginEditing(TextField& field) {}
    virtual bool textFieldShouldEndEditing(TextField& field) { return true; }
    virtual void textFieldDidEndEditing(TextField& field) {}
    // Before typed or pasted text replaces the range (UTF-16 units) of the current text.
    virtual bool textFieldShouldChangeCharactersInRangeReplacementString(TextField& field, Range range,
                                                                         const std::string& replacement) {
        return true;
    }
    // Asked even when the text is already empty; a no stops the clearing.
    virtual bool textFieldShouldClear(TextField& field) { return true; }
    // A no suppresses the editing-did-end-on-exit event; editing itself is not ended either way.
    virtual bool textFieldShouldReturn(TextField& field) { return true; }
};

// One line of editable text. It edits while it is the first responder; typing goes through
// insertText()/deleteBackward() (the keyboard, the test driver or the simulator).
class TextField : public Control {
  public:
    static ns::Ref<TextField> create(const cg::Rect& frame = cg::RectZero);
    void initWithFrame(const cg::Rect& frame) override;

    const std::string& text() const { return text_; }
    // Sets the text without asking the delegate and without events.
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& text);
    const ns::Ref<AttributedString>& attributedPlaceholder() const { return attributedPlaceholder_; }
    void setAttributedPlaceholder(ns::Ref<AttributedString> text);
    // The system font at 17 points by default.
    const ns::Ref<Font>& font() const { return font_; }
    void setFont(ns::Ref<Font> font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle s);
    const ns::Ref<Image>& background() const { return background_; }
    void setBackground(ns::Ref<Image> image);
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    // Only stored; clear() is what empties the text.
    void setClearButtonMode(TextFieldViewMode m) { clearButtonMode_ = m; }
    const ns::Ref<View>& leftView() const { return leftView_; }
    // The old left view is detached at once; the new one joins the field at the next layout if its
    // mode shows it.
    void setLeftView(ns::Ref<View> view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode m);
    const ns::Ref<View>& rightView() const { return rightView_; }
    void setRightView(ns::Ref<View> view);
    TextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(TextFieldViewMode m);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on);
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType t) { keyboardType_ = t; }
    TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(TextAutocapitalizationType t) { autocapitalization_ = t; }
    TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(TextAutocorrectionType t) { autocorrection_ = t; }
    bool enablesReturnKeyAutomatically() const { return enablesReturnKey_; }
    void setEnablesReturnKeyAutomatically(bool on) { enablesReturnKey_ = on; }
    // Held weakly: the field does not keep the delegate alive, and an expired delegate is treated
    // as absent.
    ns::Weak<TextFieldDelegate> delegate() const { return delegate_; }
    void setDelegate(ns::Weak<TextFieldDelegate> d) { delegate_ = std::move(d); }
    ns::Ref<View> inputView() const override { return inputView_; }
    void setInputView(ns::Ref<View> v) { inputView_ = std::move(v); }
    ns::Ref<View> inputAccessoryView() const override { return inputAccessoryView_; }
    void setInputAccessoryView(ns::Ref<View> v) { inputAccessoryView_ = std::move(v); }
    // True from a successful becomeFirstResponder() until a successful resignFirstResponder().
    bool isEditing() const { return editing_; }

    // Editing: asks the delegate, then sends the editing events and notifications
    // ("UITextFieldTextDidBeginEditingNotification", "...DidEndEditing...", "...DidChange...").
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Typing at the end of the text while editing; false when nothing changed.
    bool insertText(const std::string& text);
    // Removes the last character, a surrogate pair as a whole; false on empty text, when not
    // editing or when the delegate refuses.
    bool deleteBackward();
    // Replaces a range (UTF-16 units) as typing or pasting would.
    bool replaceRange(Range range, const std::string& text);
    // The return key: asks the delegate, then sends editing-did-end-on-exit.
    void pressReturn();
    // The clear button: asks the delegate, then empties the text.
    bool clear();

    // The bounds minus a 7-point inset on each side for any border style but None, and minus
    // whichever side views are shown.
    virtual cg::Rect textRectForBounds(const cg::Rect& bounds);
    virtual cg::Rect editingRectForBounds(const cg::Rect& bounds) { return textRectForBounds(bounds); }
    virtual cg::Rect placeholderRectForBounds(const cg::Rect& bounds) { return textRectForBounds(bounds); }
    virtual cg::Rect leftViewRectForBounds(const cg::Rect& bounds);
    virtual cg::Rect rightViewRectForBounds(const cg::Rect& bounds);
    // Draws single-line, clipped to the rect and vertically centred; secure entry masks each
    // UTF-16 unit.
    virtual void drawTextInRect(const cg::Rect& rect);
    // Draws in light grey by default, tail-truncated to the rect's width.
    virtual void drawPlaceholderInRect(const cg::Rect& rect);
    void drawRect(const cg::Rect& rect) override;
    void layoutSubviews() override;
    void endTracking(cg::Point point, Event* event) override;
    // Keeps the current width; the height is the font's rounded-up line height, plus 12 with a
    // border.
    cg::Size sizeThatFits(cg::Size size) override;
    std::string describe() const override;

  private:
    bool showsView(TextFieldViewMode mode) const;
    void changed();

    // UTF-8, while all ranges the field and its delegate exchange count UTF-16 units.
    std::string text_;
    std::string placeholder_;
    // When set, drawn instead of placeholder_, which then mirrors its plain text.
    ns::Ref<AttributedString> attributedPlaceholder_;
    // Never null after initWithFrame(): setFont(nullptr) restores the 17-point system font.
    ns::Ref<Font> font_;
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Natural;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    ns::Ref<Image> background_;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    ns::Ref<View> leftView_, rightView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never, rightViewMode_ = TextFieldViewMode::Never;
    bool secure_ = false;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    KeyboardType keyboardType_ = KeyboardType::Default;
    TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::Sentences;
    TextAutocorrectionType autocorrection_ = TextAutocorrectionType::Default;
    bool enablesReturnKey_ = false;
    ns::Weak<TextFieldDelegate> delegate_;
    ns::Ref<View> inputView_, inputAccessoryView_;
    bool editing_ = false;
};

}  // namespace ui
