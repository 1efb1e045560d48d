#pragma once

namespace ui {

// Horizontal alignment of text, with the platform's values.
enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

// How a line that does not fit is broken or cut, with the platform's values.
enum class LineBreakMode {
    WordWrapping = 0,
    CharWrapping = 1,
    Clipping = 2,
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

// Options of bounding-rectangle measurement (bit values of the platform).
enum StringDrawingOptions : unsigned {
    StringDrawingTruncatesLastVisibleLine = 1 << 5,
    StringDrawingUsesLineFragmentOrigin = 1 << 0,
    StringDrawingUsesFontLeading = 1 << 1,
    StringDrawingUsesDeviceMetrics = 1 << 3,
};

}  // namespace ui
