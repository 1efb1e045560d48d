/*
 * Tests the editing controls. A text field asks its delegate before it begins editing, before each
 * change and before it ends, and it sends control events and a text-change notification. A text
 * view edits only while editable and grows taller as its text wraps. A picker reads rows and
 * titles from a data source and reports picks to its delegate. A search bar forwards typing,
 * search and cancel to its delegate. Each test records callbacks as strings and compares the whole
 * list, so call order is part of every check.
 */
#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/testing/Testing.h"
#include "uikit/PickerView.h"
#include "uikit/SearchBar.h"
#include "uikit/TextField.h"
#include "uikit/TextView.h"

using namespace ui;

namespace {
class EditingTest : public ns::testing::Test {};

// Records each delegate callback as a string and returns the allow flags, so a test can refuse
// begin, end or a single change. A change entry is written as "location,length 'replacement'".
class FieldLog : public TextFieldDelegate {
  public:
    std::vector<std::string> log;
    // All three flags start true, so the field behaves normally until a test turns one off around
    // a single call.
    bool allowBegin = true, allowEnd = true, allowChange = true;
    bool textFieldShouldBeginEditing(TextField&) override {
        log.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override {
        log.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(TextField&) override { log.push_back("didEnd"); }
    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField&, Range r, const std::string& s) override {
        log.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s + "'");
        return allowChange;
    }
    // Return is always allowed. The expected log shows that pressReturn asks no shouldEnd, so
    // editing goes on until the resign calls.
    bool textFieldShouldReturn(TextField&) override {
        log.push_back("return");
        return true;
    }
};
}  // namespace

TEST_F(EditingTest, TextFieldAsksItsDelegateAndSendsEditingEvents) {
    auto field = TextField::create({0, 0, 200, 30});
    auto delegate = std::make_shared<FieldLog>();
    field->setDelegate(delegate);
    std::vector<std::string> events;
    // Each editing event appends a short tag, so the event order can be checked in one comparison
    // at the end.
    field->addAction([&](Control*, Event*) { events.push_back("begin"); }, ControlEventEditingDidBegin);
    field->addAction([&](Control*, Event*) { events.push_back("changed"); }, ControlEventEditingChanged);
    field->addAction([&](Control*, Event*) { events.push_back("end"); }, ControlEventEditingDidEnd);
    field->addAction([&](Control*, Event*) { events.push_back("exit"); }, ControlEventEditingDidEndOnExit);
    int notified = 0;
    // Counts text-change notifications. The expected 3 comes from the accepted edits "ab", "c" and
    // the backspace; the refused "d" posts nothing.
    auto token = ns::NotificationCenter::defaultCenter().addObserverForName(
        "UITextFieldTextDidChangeNotification", [&](const ns::Notification&) { ++notified; });

    // While the field is not editing, insertText fails without asking the delegate, so the log
    // begins with shouldBegin and not with a change entry.
    EXPECT_FALSE(field->insertText("x"));  // not editing
    delegate->allowBegin = false;
    // The refused begin still logs shouldBegin, but no didBegin and no "begin" event follow.
    EXPECT_FALSE(field->becomeFirstResponder());
    delegate->allowBegin = true;
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(field->insertText("ab"));
    EXPECT_TRUE(field->insertText("c"));
    delegate->allowChange = false;
    // After "abc" the delegate is asked about range 3,0 and refuses it. The text stays "abc", and
    // no "changed" event or notification fires.
    EXPECT_FALSE(field->insertText("d"));
    delegate->allowChange = true;
    // Backspace is offered as range 2,1 with an empty replacement, which removes "c".
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_EQ(field->text(), "ab");
    // Logs "return" and sends only the on-exit event; the "end" event waits for the resign that
    // succeeds.
    field->pressReturn();
    delegate->allowEnd = false;
    // A refused end keeps the field first responder. Only the second shouldEnd is followed by
    // didEnd and the "end" event.
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    delegate->allowEnd = true;
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldBegin", "shouldBegin", "didBegin", "change 0,0 'ab'",
                                                       "change 2,0 'c'", "change 3,0 'd'", "change 2,1 ''", "return",
                                                       "shouldEnd", "shouldEnd", "didEnd"}));
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "changed", "changed", "changed", "exit", "end"}));
    EXPECT_EQ(notified, 3);
    ns::NotificationCenter::defaultCenter().removeObserver(token);

    // Another responder taking over ends this field's editing.
    auto other = TextField::create();
    field->becomeFirstResponder();
    // The second field taking first responder ends editing in the first without a resign call on
    // it.
    other->becomeFirstResponder();
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(other->isEditing());
    field->setText("é\xF0\x9F\x98\x80");  // the emoji is two units
    field->becomeFirstResponder();
    // The field was not editing when its text was set. One backspace after it begins editing
    // removes the whole last character, not one unit of it.
    field->deleteBackward();
    EXPECT_EQ(field->text(), "é");
}

TEST_F(EditingTest, TextViewEditsWhenEditableAndGrowsWithItsText) {
    auto view = TextView::create({0, 0, 120, 40});
    struct Log : TextViewDelegate {
        int changes = 0;
        void textViewDidChange(TextView&) override { ++changes; }
    };
    auto delegate = std::make_shared<Log>();
    view->setDelegate(delegate);
    // A view that is not editable refuses to become first responder.
    view->setEditable(false);
    EXPECT_FALSE(view->becomeFirstResponder());
    view->setEditable(true);
    EXPECT_TRUE(view->becomeFirstResponder());
    view->insertText("Dear viewer, thanks for writing to us about the schedule.");
    // One insert, however long, gives one didChange call.
    EXPECT_EQ(delegate->changes, 1);
    // Reference height: an empty view asked to fit a 1000-wide area. Limited to width 120, the
    // long sentence wraps onto more lines and must come out taller.
    cg::Size one = TextView::create({0, 0, 1000, 40})->sizeThatFits({1000, 0});
    EXPECT_GT(view->sizeThatFits({120, 0}).height, one.height);
    EXPECT_TRUE(view->resignFirstResponder());
}

TEST_F(EditingTest, PickerAsksItsDataSourceAndTellsTheDelegateOfPicks) {
    struct Source : PickerViewDataSource, PickerViewDelegate {
        std::vector<std::string> items{"All", "Episodes", "Clips"};
        std::vector<std::pair<int, int>> picks;
        int numberOfComponentsInPickerView(PickerView&) override { return 1; }
        int pickerViewNumberOfRowsInComponent(PickerView&, int) override {
            // Never fewer than one row, so after the list is cleared the picker still has a row 0
            // to select.
            return std::max<int>(1, static_cast<int>(items.size()));
        }
        std::optional<std::string> pickerViewTitleForRowForComponent(PickerView&, int row, int) override {
            // With no items the lone row gets an empty title instead of indexing an empty vector.
            return items.empty() ? std::string() : items[static_cast<std::size_t>(row)];
        }
        void pickerViewDidSelectRowInComponent(PickerView&, int row, int c) override { picks.push_back({row, c}); }
    };
    auto source = std::make_shared<Source>();
    auto picker = PickerView::create({0, 0, 320, 216});
    picker->setDelegate(source);
    picker->setDataSource(source);
    EXPECT_EQ(picker->numberOfComponents(), 1);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 3);
    EXPECT_EQ(picker->titleForRow(1, 0), "Episodes");
    // Selecting in code changes the selection but tells the delegate nothing. pickRow below stands
    // for a user pick and is reported as (row, component).
    picker->selectRow(2, 0);
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    EXPECT_TRUE(source->picks.empty());
    picker->pickRow(1, 0);
    EXPECT_EQ(source->picks, (std::vector<std::pair<int, int>>{{1, 0}}));
    source->items.clear();
    // The reload asks the data source again, which now gives one row, so the selection has to
    // move.
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);  // kept within the one remaining row
    EXPECT_EQ(picker->titleForRow(0, 0), "");
    // A component that does not exist reports -1 instead of failing.
    EXPECT_EQ(picker->selectedRowInComponent(5), -1);
}

TEST_F(EditingTest, SearchBarForwardsTypingSearchAndCancel) {
    struct Log : SearchBarDelegate {
        std::vector<std::string> log;
        void searchBarTextDidBeginEditing(SearchBar&) override { log.push_back("begin"); }
        void searchBarTextDidChange(SearchBar&, const std::string& t) override { log.push_back("text " + t); }
        void searchBarSearchButtonClicked(SearchBar& bar) override { log.push_back("search " + bar.text()); }
        void searchBarCancelButtonClicked(SearchBar&) override { log.push_back("cancel"); }
    };
    auto delegate = std::make_shared<Log>();
    auto bar = SearchBar::create({0, 0, 320, 44});
    bar->setDelegate(delegate);
    bar->setPlaceholder("Search shows");
    bar->setShowsCancelButton(true);
    EXPECT_TRUE(bar->becomeFirstResponder());
    // Typing goes into the bar's inner field, and the bar reports the new text to its delegate as
    // "text news".
    bar->searchField()->insertText("news");
    bar->pressSearch();
    // The cancel tap reports "cancel" only. The final empty "text " entry comes from the
    // setText("") call.
    bar->cancelButton()->simulateTap();
    bar->setText("");
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"begin", "text news", "search news", "cancel", "text "}));
    bar->layoutIfNeeded();
    // With the cancel button shown, layout ends the search field to the left of the button, so the
    // two never overlap.
    EXPECT_LT(bar->searchField()->frame().maxX(), bar->cancelButton()->frame().minX());
}
