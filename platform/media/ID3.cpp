/*
 * Decodes the ID3v2.3/2.4 tags that sit back to back in a byte buffer into ID3Frame values. Tags
 * are walked in turn. Each tag's 10-byte header is checked, its body copied (undoing v2.3 tag-wide
 * unsynchronisation), and any extended header skipped. Frame headers are then walked until padding
 * or a malformed header. Each frame body becomes text, owner plus data, or raw data, with the four
 * ID3 text encodings converted to UTF-8. Sizes are compared with the bytes available before use,
 * and a mismatch ends the frame walk or the whole read.
 */
#include "media/ID3.h"

#include <algorithm>

#include "foundation/Text.h"

namespace av {

namespace {

// Four 7-bit groups, each high bit required clear. For example, 00 00 02 01 gives (2 << 7) | 1 =
// 257; the maximum is 2^28 - 1.
bool syncsafe(const std::uint8_t* p, std::uint32_t& out) {
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return false;
    out = (std::uint32_t(p[0]) << 21) | (std::uint32_t(p[1]) << 14) | (std::uint32_t(p[2]) << 7) | p[3];
    return true;
}

// Plain big-endian, as v2.3 uses for frame and extended-header sizes.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Undoes unsynchronisation (FF 00 -> FF).
std::vector<std::uint8_t> resync(const std::uint8_t* p, std::size_t n) {
    // For example, FF 00 E0 becomes FF E0, and a trailing FF is kept. The output is never longer
    // than the input.
    std::vector<std::uint8_t> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(p[i]);
        if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0x00) ++i;
    }
    return out;
}

// Decodes one string in `encoding` from [p, end), stopping at its terminator; `next` is set past
// the terminator (or to end).
std::string decodeString(int encoding, const std::uint8_t* p, const std::uint8_t* end, const std::uint8_t** next) {
    std::string out;
    // Encodings 0 and 3 end at a single zero byte. Encoding 3 bytes are copied unchanged; encoding
    // 0 maps each byte to the code point of the same value before UTF-8 encoding.
    if (encoding == 0 || encoding == 3) {
        const std::uint8_t* stop = std::find(p, end, std::uint8_t(0));
        if (encoding == 3) {
            out.assign(reinterpret_cast<const char*>(p), std::size_t(stop - p));
        } else {
            for (const std::uint8_t* q = p; q < stop; ++q) ns::appendUTF8(out, *q);
        }
        *next = stop < end ? stop + 1 : end;
        return out;
    }
    // UTF-16: with a byte-order mark (1) or big-endian (2); the terminator is two zero bytes.
    bool bigEndian = true;
    const std::uint8_t* q = p;
    // Only encoding 1 looks for a byte-order mark. Without one, and always for encoding 2,
    // big-endian is assumed.
    if (encoding == 1 && end - q >= 2) {
        if (q[0] == 0xFF && q[1] == 0xFE) {
            bigEndian = false;
            q += 2;
        } else if (q[0] == 0xFE && q[1] == 0xFF) {
            q += 2;
        }
    }
    // A trailing odd byte is ignored.
    while (end - q >= 2) {
        std::uint32_t unit = bigEndian ? (std::uint32_t(q[0]) << 8) | q[1] : (std::uint32_t(q[1]) << 8) | q[0];
        q += 2;
        if (unit == 0) {
            *next = q;
            return out;
        }
        // A high surrogate followed by a low one forms a pair. For example, D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && end - q >= 2) {
            std::uint32_t low = bigEndian ? (std::uint32_t(q[0]) << 8) | q[1] : (std::uint32_t(q[1]) << 8) | q[0];
            if (low >= 0xDC00 && low < 0xE000) {
                q += 2;
                ns::appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
            // An unpaired high surrogate becomes U+FFFD, and the unit after it is then read on its
            // own.
            unit = 0xFFFD;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            unit = 0xFFFD;
        }
        ns::appendUTF8(out, unit);
    }
    *next = end;
    return out;
}

std::optional<ID3Frame> decodeFrame(const std::string& id, const std::uint8_t* p, std::size_t n) {
    ID3Frame f;
    f.identifier = id;
    const std::uint8_t* end = p + n;
    // The owner runs to the first zero byte; everything after it, possibly nothing, is the data.
    if (id == "PRIV") {
        const std::uint8_t* stop = std::find(p, end, std::uint8_t(0));
        if (stop == end) return std::nullopt;  // an owner must be terminated
        f.description.assign(reinterpret_cast<const char*>(p), std::size_t(stop - p));
        f.data = ns::Data(stop + 1, std::size_t(end - stop - 1));
        return f;
    }
    // Any id starting with 'T' is a text frame. An empty body or an encoding byte above 3 drops
    // the frame. TXXX reads a description and then a value; other text frames keep only their
    // first string.
    if (id[0] == 'T') {
        if (n < 1 || p[0] > 3) return std::nullopt;
        int encoding = p[0];
        const std::uint8_t* q = p + 1;
        if (id == "TXXX") f.description = decodeString(encoding, q, end, &q);
        f.text = decodeString(encoding, q, end, &q);
        return f;
    }
    f.data = ns::Data(p, n);
    return f;
}

// One tag at `p`; returns its total size, or 0 when it is not a well-formed tag.
std::size_t readTag(const std::uint8_t* p, std::size_t length, std::vector<ID3Frame>& frames) {
    // Header: "ID3", major version, revision, flags, then a syncsafe size that excludes the
    // header.
    if (length < 10 || p[0] != 'I' || p[1] != 'D' || p[2] != '3') return 0;
    int major = p[3];
    if ((major != 3 && major != 4) || p[4] == 0xFF) return 0;
    std::uint8_t flags = p[5];
    std::uint32_t size;
    if (!syncsafe(p + 6, size)) return 0;
    // Adds 10 for the v2.4 footer flag. For example, size 1000 with a footer gives 1020.
    std::size_t total = 10 + std::size_t(size) + ((major == 4 && (flags & 0x10)) ? 10 : 0);
    if (total > length) return 0;

    std::vector<std::uint8_t> body;
    // Tag-wide unsynchronisation is undone only for v2.3; v2.4 marks it per frame (flag 0x0002)
    // below.
    if (major == 3 && (flags & 0x80))
        body = resync(p + 10, size);
    else
        body.assign(p + 10, p + 10 + size);
    std::size_t pos = 0;
    // A v2.4 extended-header size is syncsafe and counts its own 4 bytes; v2.3 excludes them,
    // hence the + 4. A malformed extended header still returns total, so the tag is skipped
    // without frames and reading continues.
    if (flags & 0x40) {  // extended header
        if (body.size() < 4) return total;
        std::uint32_t ext;
        if (major == 4) {
            if (!syncsafe(body.data(), ext)) return total;
        } else {
            ext = be32(body.data()) + 4;
        }
        if (ext > body.size()) return total;
        pos = ext;
    }
    while (pos + 10 <= body.size()) {
        const std::uint8_t* h = body.data() + pos;
        // A zero byte where an id would start is padding and ends the tag.
        if (h[0] == 0) break;  // padding
        std::string id(reinterpret_cast<const char*>(h), 4);
        bool idOk =
            std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
        if (!idOk) break;
        std::uint32_t frameSize;
        if (major == 4) {
            if (!syncsafe(h + 4, frameSize)) break;
        } else {
            frameSize = be32(h + 4);
        }
        // The check is written as a subtraction, which the loop condition keeps from underflowing,
        // so a huge frame size cannot wrap a sum.
        if (frameSize > body.size() - pos - 10) break;  // would run past the tag
        std::uint16_t frameFlags = std::uint16_t((h[8] << 8) | h[9]);
        const std::uint8_t* content = h + 10;
        std::size_t contentSize = frameSize;
        // Advanced before the skips below, so a skipped frame still moves the walk on.
        pos += 10 + frameSize;
        // The compression and encryption flag bits differ between versions; such frames are
        // skipped.
        bool compressedOrEncrypted = major == 4 ? (frameFlags & 0x000C) != 0 : (frameFlags & 0x00C0) != 0;
        if (compressedOrEncrypted) continue;
        std::vector<std::uint8_t> unsynced;
        // The v2.4 data-length indicator is a 4-byte prefix before the content, and it is dropped.
        if (major == 4 && (frameFlags & 0x0001)) {  // data length indicator
            if (contentSize < 4) continue;
            content += 4;
            contentSize -= 4;
        }
        // `unsynced` owns the rewritten bytes until decodeFrame has used them.
        if (major == 4 && (frameFlags & 0x0002)) {
            unsynced = resync(content, contentSize);
            content = unsynced.data();
            contentSize = unsynced.size();
        }
        if (auto frame = decodeFrame(id, content, contentSize)) frames.push_back(std::move(*frame));
    }
    // Returns total even when the frame walk stopped early, so the next tag is still found.
    return total;
}

}  // namespace

std::vector<ID3Frame> readID3Tags(const std::uint8_t* bytes, std::size_t length) {
    std::vector<ID3Frame> frames;
    std::size_t pos = 0;
    // For example, tags of 30 and 40 bytes in a 100-byte buffer are read at offsets 0 and 30; the
    // bytes at 70 do not start with "ID3", so reading stops and the frames already read are kept.
    while (pos < length) {
        std::size_t used = readTag(bytes + pos, length - pos, frames);
        if (used == 0) break;
        pos += used;
    }
    return frames;
}

}  // namespace av
