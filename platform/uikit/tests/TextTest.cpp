/*
 * Checks font lookup, text measurement, attributed-string runs, and label and text-layer sizing
 * against the fonts the toolkit ships. Widths come from sizeWithAttributes and
 * boundingRectWithSize. Most expectations are derived from other measurements rather than fixed
 * numbers, so they hold whatever the font metrics: heights as multiples of lineHeight, sizes
 * proportional to point size, label frames as measured sizes rounded up. lineHeight is a shorthand
 * for the line height of a named font at a given size.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/testing/Testing.h"
#include "uikit/AttributedString.h"
#include "uikit/Font.h"
#include "uikit/Label.h"
#include "uikit/StringDrawing.h"
#include "uikit/TextLayer.h"

using namespace ui;

namespace {
class TextTest : public ns::testing::Test {};

double lineHeight(const std::string& font, double size) { return Font::fontWithName(font, size)->lineHeight(); }
}  // namespace

TEST_F(TextTest, ApplicationFontNamesResolveToDistinctShippedFiles) {
    std::vector<std::string> names = {
        "QIVModernRegular",    "QIVModernBold",       "QIVModernLight", "QIVModernLightItalic",
        "QIVModernUltraLight", "QIVModernExtraLight", "Helvetica",      "Helvetica-Bold"};
    std::vector<double> widths;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto font = Font::fontWithName(name, 17);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->fontName(), name);
        EXPECT_EQ(font->pointSize(), 17);
        EXPECT_GT(font->lineHeight(), 15);
        // Different widths for the same sentence show that each name maps to its own face rather
        // than to one fallback.
        double w = sizeWithAttributes("Watch the latest episode", {font}).width;
        for (double other : widths) EXPECT_NE(w, other) << "each name draws with its own face";
        widths.push_back(w);
    }
    // An unknown name yields no font instead of a substitute.
    EXPECT_FALSE(Font::fontWithName("NoSuchFont", 12));
    EXPECT_EQ(Font::systemFontOfSize(12)->pointSize(), 12);
    EXPECT_TRUE(Font::boldSystemFontOfSize(12));
    EXPECT_EQ(Font::fontWithName("QIVModernLight", 12)->familyName(), "QIVModern");
    auto names2 = Font::fontNamesForFamilyName("QIVModern");
    // Six of the listed names share the QIVModern family; the two Helvetica names are not in it.
    EXPECT_EQ(names2.size(), 6u);
    EXPECT_EQ(Font::fontWithName("QIVModernLight", 12)->fontWithSize(20)->pointSize(), 20);
}

TEST_F(TextTest, MeasurementScalesWithSizeAndWrapsAtWords) {
    auto f10 = Font::fontWithName("QIVModernLight", 10), f20 = Font::fontWithName("QIVModernLight", 20);
    cg::Size s10 = sizeWithAttributes("Late Night", {f10}), s20 = sizeWithAttributes("Late Night", {f20});
    EXPECT_NEAR(s20.width, 2 * s10.width, 0.01);  // unhinted: exactly proportional
    EXPECT_NEAR(s20.height, 2 * s10.height, 0.01);
    EXPECT_NEAR(s10.height, lineHeight("QIVModernLight", 10), 1e-9);

    std::string text = "one two three four five six seven eight nine ten";
    TextAttributes a{f10};
    double oneLine = sizeWithAttributes(text, a).width;
    // At 1/2.5 of the single-line width at least three lines are needed, and wrapping at words
    // fits the text into exactly three.
    cg::Rect r = boundingRectWithSize(text, {oneLine / 2.5, cg::FloatMax}, StringDrawingUsesLineFragmentOrigin, a);
    EXPECT_LE(r.size.width, oneLine / 2.5);
    EXPECT_NEAR(r.size.height, 3 * f10->lineHeight(), 0.01);
    // Without line-fragment layout the text is one line.
    cg::Rect single = boundingRectWithSize(text, {oneLine / 2.5, cg::FloatMax}, 0, a);
    EXPECT_NEAR(single.size.width, oneLine, 1e-6);
    // A height limit shows the lines that fit.
    cg::Rect limited =
        boundingRectWithSize(text, {oneLine / 2.5, f10->lineHeight() * 2.5}, StringDrawingUsesLineFragmentOrigin, a);
    EXPECT_NEAR(limited.size.height, 2 * f10->lineHeight(), 0.01);
    // Empty text measures as zero, not as one empty line.
    EXPECT_EQ(boundingRectWithSize("", {100, 100}, StringDrawingUsesLineFragmentOrigin, a).size, (cg::Size{0, 0}));
    // The legacy size calls round up.
    cg::Size legacy = sizeWithFont("Late Night", f10);
    // The legacy call rounds each dimension up to a whole point.
    EXPECT_EQ(legacy.width, std::ceil(s10.width));
    EXPECT_EQ(legacy.height, std::ceil(s10.height));
}

TEST_F(TextTest, ParagraphLineSpacingAddsBetweenLines) {
    auto font = Font::fontWithName("QIVModernExtraLight", 12);
    std::string text = "A long answer that certainly needs several lines at this narrow width of the help page";
    auto plain = AttributedString::create(text, {font});
    auto spaced = AttributedString::create(text, {font});
    ParagraphStyle style;
    style.lineSpacing = 4;
    TextAttributes withStyle;
    withStyle.paragraphStyle = style;
    spaced->addAttributes(withStyle, {0, spaced->length()});
    cg::Rect a = plain->boundingRectWithSize({120, cg::FloatMax}, StringDrawingUsesLineFragmentOrigin);
    cg::Rect b = spaced->boundingRectWithSize({120, cg::FloatMax}, StringDrawingUsesLineFragmentOrigin);
    // Recovers the line count from the plain height, for example 36 / 12 = 3 lines if the line
    // height were 12.
    int lines = static_cast<int>(std::lround(a.size.height / font->lineHeight()));
    ASSERT_GE(lines, 3);
    // Spacing goes only between lines, so n lines add 4 × (n − 1) points: 8 for three lines.
    EXPECT_NEAR(b.size.height - a.size.height, 4.0 * (lines - 1), 0.01);
}

TEST_F(TextTest, AttributedRunsSplitMergeAndCountUtf16) {
    auto s = AttributedString::create("h\xC3\xA9llo \xF0\x9F\x98\x80!", {});  // é is 1 unit, the emoji 2
    // Length counts UTF-16 units: "héllo " is 6, the emoji is 2 and "!" is 1, for 9 in total.
    EXPECT_EQ(s->length(), 9u);
    TextAttributes red;
    red.foregroundColor = Color::redColor();
    // Range {6, 2} covers exactly the emoji's two units.
    s->addAttributes(red, {6, 2});
    Range r;
    EXPECT_FALSE(s->attributesAtIndex(0, &r).foregroundColor);
    EXPECT_EQ(r, (Range{0, 6}));
    EXPECT_EQ(s->attributesAtIndex(7, &r).foregroundColor, Color::redColor());
    EXPECT_EQ(r, (Range{6, 2}));
    auto runs = s->runs();
    ASSERT_EQ(runs.size(), 3u);
    // Bytes are not units: é takes two UTF-8 bytes, so the emoji starts at byte 7 and its four
    // bytes end at byte 11.
    EXPECT_EQ(runs[1].byteStart, 7u);  // after "héllo "
    EXPECT_EQ(runs[1].byteEnd, 11u);
    s->addAttributes(red, {0, 6});
    // Colouring 0–6 red makes that run equal to the emoji's, so the two merge, leaving the red run
    // and "!".
    EXPECT_EQ(s->runs().size(), 2u);  // equal neighbours merge
    s->replaceCharactersInRange({0, 1}, "H");
    EXPECT_EQ(s->string().substr(0, 1), "H");
    // The replacement takes on the attributes of the range it replaced, so index 0 stays red.
    EXPECT_EQ(s->attributesAtIndex(0).foregroundColor, Color::redColor());
}

TEST_F(TextTest, LabelSizeToFitWrapsAtItsWidthWhenMultiline) {
    auto label = Label::create({11, 30, 200, 40});
    label->setFont(Font::fontWithName("QIVModernExtraLight", 14));
    label->setText("How do I watch the latest episodes of my favourite shows on this device?");
    label->setNumberOfLines(0);
    // With numberOfLines 0, sizeToFit wraps at the current 200-point width and keeps the origin.
    label->sizeToFit();
    double lh = label->font()->lineHeight();
    EXPECT_EQ(label->frame().origin, (cg::Point{11, 30}));
    EXPECT_LE(label->frame().size.width, 200);
    // Line height times line count is rounded up. Subtracting 1e-9 stops a product that is whole
    // except for float error from being pushed up a full point.
    EXPECT_EQ(label->frame().size.height, std::ceil(lh * label->lineCount() - 1e-9));
    EXPECT_GE(label->lineCount(), 2);
    // One line: the whole text, ignoring the width.
    auto one = Label::create({0, 0, 50, 20});
    one->setFont(Font::fontWithName("QIVModernLight", 15));
    one->setText("Expiring in 365 days");
    one->sizeToFit();
    EXPECT_EQ(one->frame().size.width,
              std::ceil(sizeWithAttributes("Expiring in 365 days", {one->font()}).width - 1e-9));
    // A label with no text fits in a zero size.
    EXPECT_EQ(Label::create()->sizeThatFits({100, 100}), (cg::Size{0, 0}));
    // Two lines at most.
    label->setNumberOfLines(2);
    // Capped at two lines even though 1000 points of height are offered.
    EXPECT_EQ(label->sizeThatFits({200, 1000}).height, std::ceil(2 * lh - 1e-9));
}

TEST_F(TextTest, LabelTruncatesAndShrinksToMinimumScale) {
    auto label = Label::create({0, 0, 60, 20});
    label->setFont(Font::fontWithName("QIVModernRegular", 20));
    label->setText("A much longer title than fits");
    EXPECT_TRUE(label->isTruncated());
    // Without adjustment, the effective size stays at the set 20 even though the text is cut off.
    EXPECT_EQ(label->effectiveFontSize(), 20);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    EXPECT_EQ(label->effectiveFontSize(), 10);  // down to the floor, still too wide
    label->setMinimumScaleFactor(0.1);
    double natural = sizeWithAttributes(label->text(), {label->font()}).width;
    // With a 0.1 floor, the font shrinks until the natural width fits 60 points: 20 × 60 / natural
    // width.
    EXPECT_NEAR(label->effectiveFontSize(), 20 * 60 / natural, 1e-6);
    label->setText("Fits");
    EXPECT_EQ(label->effectiveFontSize(), 20);
    EXPECT_FALSE(label->isTruncated());
}

TEST_F(TextTest, TextLayerDefaultsAndPreferredSize) {
    auto layer = TextLayer::layer();
    EXPECT_EQ(layer->fontName(), "Helvetica");
    EXPECT_EQ(layer->fontSize(), 36);
    EXPECT_EQ(layer->foregroundColor(), Color::whiteColor());
    layer->setFont(Font::fontWithName("QIVModernLight", 18));
    // The font size is set separately from the font. The preferred width then matches that face
    // measured at 18.
    layer->setFontSize(18);
    layer->setString("Schedule");
    cg::Size s = layer->preferredFrameSize();
    EXPECT_NEAR(s.width, sizeWithAttributes("Schedule", {Font::fontWithName("QIVModernLight", 18)}).width, 1e-6);
}
