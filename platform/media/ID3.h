#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Data.h"

namespace av {

// One frame of an ID3v2 tag, decoded as far as the players need: text frames (T...) give their
// text; TXXX its description and value; PRIV its owner and data; anything else its raw body.
struct ID3Frame {
    std::string identifier;           // "TXXX", "PRIV", "TIT2", ...
    std::string description;          // TXXX description, PRIV owner; "" otherwise
    std::optional<std::string> text;  // UTF-8 text of text frames and TXXX
    std::optional<ns::Data> data;     // PRIV data, body of other frames
};

// Reads the ID3v2.3/2.4 tags that follow one another at the start of `bytes` (a timed-metadata
// sample can hold several). Strict: a tag whose header or sizes do not add up ends the reading,
// a frame that would run past its tag ends that tag, and no byte outside `bytes` is read.
// Returns the frames of every well-formed tag, in order.
std::vector<ID3Frame> readID3Tags(const std::uint8_t* bytes, std::size_t length);

}  // namespace av
