/*
 * Tests the MPEG transport stream demuxer and the ID3 reader against segments built by the dev
 * server's HLS generator. readAll runs one segment through a TSDemuxer, parses each metadata
 * sample's payload as ID3 frames, and keeps the demuxer's statistics and first PCR. Timing checks
 * compare these results with the generator's inputs. The other tests damage a good segment or a
 * hand-built tag at chosen byte offsets, or at random, and count the tags that still come out, so
 * the byte layout of packets and tags matters to every edit.
 */
#include <gtest/gtest.h>

#include <random>

#include "devserver/streams/HlsStreams.h"
#include "media/ID3.h"
#include "media/MetadataItem.h"
#include "media/TransportStream.h"

namespace streams = devserver::streams;
using av::TSDemuxer;

namespace {

// Text of the first generated tag in several tests; it contains no "PRIV", so searching a tag for
// that frame id finds the frame header.
const std::string kText = "0123456789abcdef0123456789ABCDEF_a_0000000A";

// What one demux pass yields: for each metadata sample its optional PTS and parsed ID3 frames,
// plus the demuxer's counters and first PCR.
struct Read {
    std::vector<std::pair<std::optional<std::uint64_t>, std::vector<av::ID3Frame>>> tags;
    TSDemuxer::Statistics stats;
    std::optional<std::uint64_t> pcr;
};

// Feeds the whole string in one demux call and parses each sample inside the callback; statistics
// and PCR are read only after demux returns.
Read readAll(const std::string& ts) {
    Read r;
    TSDemuxer d;
    d.demux(reinterpret_cast<const std::uint8_t*>(ts.data()), ts.size(), [&](const TSDemuxer::MetadataSample& s) {
        r.tags.emplace_back(s.pts, av::readID3Tags(s.payload.data(), s.payload.size()));
    });
    r.stats = d.statistics();
    r.pcr = d.firstPCR();
    return r;
}

// Offset of the first packet of `pid`.
std::size_t packetOf(const std::string& ts, int pid) {
    // Walks whole 188-byte packets; a trailing partial packet is never examined. The PID is the
    // low five bits of byte 1 followed by byte 2: bytes 0x41 0x02 give (0x01 << 8) | 0x02 = 0x102.
    for (std::size_t i = 0; i + 188 <= ts.size(); i += 188)
        if ((((std::uint8_t(ts[i + 1]) & 0x1F) << 8) | std::uint8_t(ts[i + 2])) == pid) return i;
    // npos when no whole packet carries the PID.
    return std::string::npos;
}

}  // namespace

TEST(TransportStream, GeneratedSegmentGivesItsTagsAtTheirTimes) {
    std::string ts =
        streams::transportSegment(12.0, {{0.0, kText}, {2.5, "ffffffffffffffffffffffffffffffff_a_00000000"}}, 3);
    // A well-formed segment is a whole number of packets.
    ASSERT_EQ(ts.size() % 188, 0u);
    auto r = readAll(ts);
    EXPECT_EQ(r.stats.skippedPackets, 0u);
    EXPECT_EQ(r.stats.badSections, 0u);
    ASSERT_TRUE(r.pcr);
    // The expected values put times at 10 seconds plus segment start plus tag offset on the 90 kHz
    // clock: the segment starts at 12, so (10 + 12) × 90000 = 1,980,000.
    EXPECT_EQ(*r.pcr, (10 + 12) * 90000u);
    ASSERT_EQ(r.tags.size(), 2u);
    EXPECT_EQ(*r.tags[0].first, (10 + 12) * 90000u);
    // The tag at offset 2.5 gives (10 + 14.5) × 90000 = 2,205,000; the sum is a double, hence the
    // cast.
    EXPECT_EQ(*r.tags[1].first, std::uint64_t((10 + 14.5) * 90000));

    // One tag carries the same text twice: as a TXXX text frame with description "sid" and as a
    // PRIV frame whose owner string is the description and whose data is the text.
    const auto& frames = r.tags[0].second;
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].identifier, "TXXX");
    EXPECT_EQ(frames[0].description, "sid");
    EXPECT_EQ(frames[0].text, kText);
    EXPECT_EQ(frames[1].identifier, "PRIV");
    EXPECT_EQ(frames[1].description, "com.quorlo.sid");
    EXPECT_EQ(frames[1].data->toString(), kText);
}

// Checks how parsed ID3 frames map onto metadata items: the frame id becomes the key, "org.id3"
// the key space, the description the "info" extra attribute.
TEST(TransportStream, MetadataItemsLookAsThePlatformPresentsID3) {
    auto frames = av::readID3Tags(reinterpret_cast<const std::uint8_t*>(streams::id3Tag(kText).data()),
                                  streams::id3Tag(kText).size());
    ASSERT_EQ(frames.size(), 2u);
    auto txxx = av::MetadataItem::fromID3Frame(frames[0], cm::Time::make(3, 1), cm::Time::make(6, 1));
    EXPECT_EQ(txxx->key(), "TXXX");
    EXPECT_EQ(txxx->keySpace(), "org.id3");
    EXPECT_EQ(txxx->identifier(), "id3/TXXX");
    EXPECT_EQ(txxx->stringValue(), kText);
    EXPECT_TRUE(txxx->value().isString());
    EXPECT_EQ(txxx->extraAttributes()["info"].stringValue(), "sid");
    auto priv = av::MetadataItem::fromID3Frame(frames[1], cm::Time::make(3, 1), cm::Time::make(6, 1));
    EXPECT_TRUE(priv->value().isData());
    // A PRIV item holds only data, so its string value is empty.
    EXPECT_FALSE(priv->stringValue());
    EXPECT_EQ(priv->dataValue()->toString(), kText);
    EXPECT_EQ(priv->extraAttributes()["info"].stringValue(), "com.quorlo.sid");
}

TEST(TransportStream, MalformedInputIsSkippedNotRead) {
    const std::string good = streams::transportSegment(0.0, {{0.0, kText}}, 2);
    // Offsets of the metadata packet (PID 0x102) and the PMT packet (PID 0x1000) in the good
    // segment, used by the byte edits below.
    const std::size_t id3 = packetOf(good, 0x102);
    const std::size_t pmt = packetOf(good, 0x1000);
    ASSERT_NE(id3, std::string::npos);
    struct Case {
        const char* name;
        std::function<std::string(std::string)> mutate;
        std::size_t tags;
    };
    std::vector<Case> cases = {
        {"garbage before the packets", [](std::string s) { return std::string("\x47\x00junk\x47", 7) + s; }, 1},
        {"cut in the middle of a packet", [](std::string s) { return s.substr(0, s.size() - 100); }, 1},
        {"error indicator on the metadata packet",
         [&](std::string s) {
             // Sets the transport error indicator, the top bit of byte 1; the metadata packet must
             // then be dropped, leaving no tag.
             s[id3 + 1] = char(s[id3 + 1] | 0x80);
             return s;
         },
         0},
        {"scrambled metadata packet",
         [&](std::string s) {
             // Sets the top bit of the scrambling-control field in byte 3; a scrambled payload
             // must not be read.
             s[id3 + 3] = char(s[id3 + 3] | 0x80);
             return s;
         },
         0},
        {"adaptation field longer than the packet",
         [&](std::string s) {
             // Adaptation-field control 0x30 announces an adaptation field followed by a payload.
             s[id3 + 3] = char((s[id3 + 3] & 0xCF) | 0x30);
             // An adaptation field of 240 bytes, while only 183 follow the length byte in a
             // 188-byte packet.
             s[id3 + 4] = char(0xF0);
             return s;
         },
         0},
        {"PMT with a broken CRC",
         [&](std::string s) {
             // Flipping one PMT byte makes its CRC32 fail; without a PMT the metadata PID is never
             // learnt, so no tag comes out.
             s[pmt + 20] = char(s[pmt + 20] ^ 0x01);
             return s;
         },
         0},
        {"PMT section longer than its packet",
         [&](std::string s) {
             // Section length becomes 0x3FF = 1023 bytes (low four bits of 0xB3 followed by 0xFF),
             // far more than one packet holds.
             s[pmt + 6] = char(0xB3);
             s[pmt + 7] = char(0xFF);
             return s;
         },
         0},
        {"PES length beyond the data",
         [&](std::string s) {
             // The PES header starts after the 4-byte packet header, the adaptation length byte
             // and the adaptation field it counts.
             std::size_t start = id3 + 4 + 1 + std::uint8_t(s[id3 + 4]);
             // High byte of the PES packet length: 0x7F00 = 32512 bytes at least, more than the
             // data that follows.
             s[start + 4] = char(0x7F);
             return s;
         },
         0},
        {"PES without a start code",
         [&](std::string s) {
             std::size_t start = id3 + 4 + 1 + std::uint8_t(s[id3 + 4]);
             // The third start-code byte must be 0x01; 0x02 breaks the 00 00 01 prefix.
             s[start + 2] = 0x02;
             return s;
         },
         0},
        {"nothing but a sync byte", [](std::string) { return std::string("\x47", 1); }, 0},
    };
    // SCOPED_TRACE names the case in any failure message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = readAll(c.mutate(good));
        EXPECT_EQ(r.tags.size(), c.tags);
    }
}

TEST(TransportStream, ID3FramesThatDoNotFitAreDropped) {
    std::string tag = streams::id3Tag(kText);
    // The second frame (PRIV) claims more bytes than the tag holds: the TXXX before it stays.
    std::string bad = tag;
    // First hit is the PRIV frame's id; the frame size follows the four id bytes.
    std::size_t priv = bad.find("PRIV");
    ASSERT_NE(priv, std::string::npos);
    // Top byte of the four-byte frame size, so the frame claims far more bytes than remain.
    bad[priv + 4] = 0x7F;
    auto frames = av::readID3Tags(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].identifier, "TXXX");

    // A tag whose size runs past the sample gives nothing; a size byte with its top bit is refused.
    std::string longTag = tag;
    // Byte 9 is the last of the tag-size bytes 6–9; adding 10 makes the tag claim 10 bytes it does
    // not have.
    longTag[9] = char(longTag[9] + 10);
    EXPECT_TRUE(av::readID3Tags(reinterpret_cast<const std::uint8_t*>(longTag.data()), longTag.size()).empty());
    std::string notSyncsafe = tag;
    // A size byte with its top bit set, which the reader must refuse.
    notSyncsafe[8] = char(0x80);
    EXPECT_TRUE(av::readID3Tags(reinterpret_cast<const std::uint8_t*>(notSyncsafe.data()), notSyncsafe.size()).empty());
}

TEST(TransportStream, ID3TextEncodingsAndVersion23) {
    // v2.3 tag, TIT2 in UTF-16 with a byte-order mark, TXXX in Latin-1.
    std::string body;
    // v2.3 frame header: four-byte id, a plain big-endian 32-bit size with only its low 16 bits
    // filled here, then two flag bytes.
    auto frame23 = [](const std::string& id, const std::string& content) {
        std::string f = id;
        f += char(0);
        f += char(0);
        f += char(content.size() >> 8);
        f += char(content.size());
        f += '\0';
        f += '\0';
        return f + content;
    };
    // Encoding 1 (UTF-16 with BOM), the BOM FF FE marks little-endian, then "H", "i" as two-byte
    // units and a two-byte terminator: 9 bytes.
    std::string tit2("\x01\xFF\xFEH\0i\0\0\0", 9);
    // Encoding 0 (Latin-1), description "k", its terminator, then the value with the Latin-1 byte
    // 0xE9.
    std::string txxx("\x00k\0caf\xE9", 7);
    // Four zero bytes of padding follow the frames and must end the frame list.
    body = frame23("TIT2", tit2) + frame23("TXXX", txxx) + std::string(4, '\0');
    std::string tag = "ID3";
    tag += '\x03';
    tag += '\0';
    tag += '\0';
    tag += '\0';
    tag += '\0';
    // Synchsafe size, 7 bits per byte: the body is 19 + 17 + 4 = 40 bytes, giving bytes 0 and 40;
    // only the two low bytes are filled, which covers sizes below 16384.
    tag += char(body.size() >> 7);
    tag += char(body.size() & 0x7F);
    tag += body;
    auto frames = av::readID3Tags(reinterpret_cast<const std::uint8_t*>(tag.data()), tag.size());
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].identifier, "TIT2");
    EXPECT_EQ(frames[0].text, "Hi");
    EXPECT_EQ(frames[1].description, "k");
    // The Latin-1 0xE9 comes back as its UTF-8 form C3 A9.
    EXPECT_EQ(frames[1].text, "caf\xC3\xA9");
}

TEST(TransportStream, RandomDamageNeverBreaksTheReader) {
    const std::string good = streams::transportSegment(5.0, {{0.0, kText}, {1.0, kText}}, 4);
    // A fixed seed keeps every run's damage the same.
    std::mt19937 random(42);
    for (int round = 0; round < 3000; ++round) {
        std::string s = good;
        int flips = 1 + int(random() % 8);
        // Overwrites 1 to 8 random positions with random bytes.
        for (int i = 0; i < flips; ++i) s[random() % s.size()] = char(random() & 0xFF);
        // Every third round also truncates the string to a random length below its size, zero
        // included.
        if (round % 3 == 0) s.resize(random() % s.size());
        auto r = readAll(s);
        // Damage cannot add tags beyond the two in the segment; a crash or hang in the reader
        // would also fail the test.
        EXPECT_LE(r.tags.size(), 2u);
    }
}
