/*
 * Extracts timed-metadata PES packets and the first PCR from MPEG-2 transport stream buffers.
 * demux() walks the buffer in 188-byte steps and resyncs on damaged data, passing each packet to
 * packet(). packet() sends PAT and PMT packets to section() and appends payloads on metadata PIDs
 * to per-PID buffers. section() learns the PMT PID from the PAT, then the PCR PID and the metadata
 * PIDs from the PMT; these tables persist across demux() calls. flush() turns a finished buffer
 * into a MetadataSample for the handler, either when the next unit on that PID starts or at the
 * end of each demux() call.
 */
#include "media/TransportStream.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace av {

namespace {

constexpr std::size_t kMaxPES = 1 << 20;  // a timed-metadata sample is small; refuse runaway ones

// Entry i is the CRC register after feeding byte i through eight MSB-first steps of the generator
// 0x04C11DB7, so crc32() can process a whole byte per lookup.
std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table[i] = c;
    }
    return table;
}

// The 33-bit timestamp of a PES header's five bytes, checking the marker bits.
std::optional<std::uint64_t> timestamp(const std::uint8_t* p) {
    // Bytes 0, 2 and 4 each end in a marker bit that must be 1. The 33 bits are 3 from byte 0, 15
    // from bytes 1 and 2, and 15 from bytes 3 and 4. Example: 21 00 05 BF 21 gives 65536 + 24448 +
    // 16 = 90000, one second at 90 kHz.
    if (!(p[0] & 1) || !(p[2] & 1) || !(p[4] & 1)) return std::nullopt;
    return (std::uint64_t(p[0] & 0x0E) << 29) | (std::uint64_t(p[1]) << 22) | (std::uint64_t(p[2] & 0xFE) << 14) |
           (std::uint64_t(p[3]) << 7) | (std::uint64_t(p[4]) >> 1);
}

}  // namespace

// Starts from all ones and applies no final inversion, so running it over a whole PSI section
// including its trailing CRC yields 0, which is the test section() makes.
std::uint32_t TSDemuxer::crc32(const std::uint8_t* data, std::size_t length) {
    static const auto table = makeCrcTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

bool TSDemuxer::isMetadataPID(int pid) const {
    return std::find(metadataPIDs_.begin(), metadataPIDs_.end(), pid) != metadataPIDs_.end();
}

void TSDemuxer::demux(const std::uint8_t* data, std::size_t length, const SampleHandler& handler) {
    // Only a PCR seen in this buffer counts, while the PAT and PMT results stay from earlier
    // calls.
    firstPCR_.reset();
    std::size_t pos = 0;
    while (pos + kPacketSize <= length) {
        // A packet starts with a sync byte and is followed by another one (or by the end), so a
        // stray 0x47 in damaged data is not taken for a packet.
        bool synced = data[pos] == 0x47 && (pos + kPacketSize >= length || data[pos + kPacketSize] == 0x47);
        if (!synced) {
            // Lost sync: the next sync byte that starts a packet followed by another sync byte (or
            // by the end of the input).
            std::size_t next = pos + 1;
            for (;; ++next) {
                // The search starts at `next`. A hit whose packet-end byte is not a sync byte is
                // passed over, and the search resumes one byte later.
                const void* hit = std::memchr(data + next, 0x47, length - next);
                if (!hit) {
                    next = length;
                    break;
                }
                next = std::size_t(static_cast<const std::uint8_t*>(hit) - data);
                if (next + kPacketSize >= length || data[next + kPacketSize] == 0x47) break;
            }
            // Every byte between the lost position and the new sync, any stray 0x47 included, is
            // counted as skipped.
            stats_.skippedBytes += next - pos;
            pos = next;
            continue;
        }
        packet(data + pos, handler);
        pos += kPacketSize;
    }
    // A trailing piece shorter than a packet is counted as skipped too.
    stats_.skippedBytes += length - pos;
    // The last PES on each metadata PID has no following unit start, so it is emitted here. A PES
    // that continues into the next buffer is flushed from its first part, and its later packets
    // then meet an inactive buffer and are ignored.
    for (auto& [pid, buffer] : pes_) flush(pid, handler);
}

void TSDemuxer::packet(const std::uint8_t* p, const SampleHandler& handler) {
    bool errorFlag = p[1] & 0x80;
    bool unitStart = p[1] & 0x40;
    // The 13-bit PID comes from the low 5 bits of byte 1 and all of byte 2.
    int pid = ((p[1] & 0x1F) << 8) | p[2];
    int scrambling = p[3] >> 6;
    int adaptation = (p[3] >> 4) & 0x03;
    // Adaptation control 0 is reserved, so such packets are refused like errored or scrambled
    // ones.
    if (errorFlag || scrambling != 0 || adaptation == 0) {
        ++stats_.skippedPackets;
        return;
    }
    std::size_t payload = 4;
    if (adaptation & 0x02) {
        std::size_t afLength = p[4];
        // With a payload present (control 3), at least one payload byte must remain. That allows
        // 188 - 4 header bytes - 1 length byte - 1 = 182; the field alone may take 183.
        if (afLength > (adaptation == 3 ? 182u : 183u)) {
            ++stats_.skippedPackets;
            return;
        }
        // A PCR needs the flags byte plus six PCR bytes, hence at least 7. Only the first PCR on
        // the PMT's PCR PID in this buffer is kept.
        if (afLength >= 7 && (p[5] & 0x10) && pcrPID_ && pid == *pcrPID_ && !firstPCR_) {
            // The 33-bit base is the first four bytes plus the top bit of the fifth; the extension
            // is dropped. Example: 00 00 AF C8 00 gives 89600 + 400 = 90000.
            firstPCR_ = (std::uint64_t(p[6]) << 25) | (std::uint64_t(p[7]) << 17) | (std::uint64_t(p[8]) << 9) |
                        (std::uint64_t(p[9]) << 1) | (std::uint64_t(p[10]) >> 7);
        }
        // The payload follows the 4 header bytes, the 1 length byte and the field itself.
        payload = 5 + afLength;
    }
    ++stats_.packets;
    // The packet counts as well-formed even when it carries no payload or its adaptation field
    // fills it.
    if (!(adaptation & 0x01) || payload >= kPacketSize) return;
    const std::uint8_t* body = p + payload;
    std::size_t bodyLength = kPacketSize - payload;

    // PID 0 carries the PAT; the PMT PID is known only after a PAT has been read.
    if (pid == 0 || (pmtPID_ && pid == *pmtPID_)) {
        if (!unitStart) return;  // sections are read only from their first packet
        // The pointer field gives how many bytes of a previous section come first. Those bytes are
        // skipped, and the new section must start inside this packet.
        std::size_t pointer = body[0];
        if (1 + pointer >= bodyLength) {
            ++stats_.badSections;
            return;
        }
        section(pid, body + 1 + pointer, bodyLength - 1 - pointer);
        return;
    }
    if (!isMetadataPID(pid)) return;
    auto it = std::find_if(pes_.begin(), pes_.end(), [pid](const auto& e) { return e.first == pid; });
    // Buffers are created on first use and kept, in first-seen order, for the demuxer's life.
    if (it == pes_.end()) it = pes_.insert(pes_.end(), {pid, PESBuffer{}});
    PESBuffer& buffer = it->second;
    if (unitStart) {
        // A new unit start ends the PES already gathered on this PID, emitting it before its bytes
        // are cleared.
        flush(pid, handler);
        buffer.active = true;
        buffer.bytes.clear();
    }
    if (!buffer.active) return;  // a continuation without its start
    // A PES past kMaxPES is abandoned whole, and its following packets are ignored until the next
    // unit start.
    if (buffer.bytes.size() + bodyLength > kMaxPES) {
        buffer.active = false;
        buffer.bytes.clear();
        ++stats_.droppedPES;
        return;
    }
    buffer.bytes.insert(buffer.bytes.end(), body, body + bodyLength);
}

void TSDemuxer::section(int pid, const std::uint8_t* s, std::size_t available) {
    if (available < 3) {
        ++stats_.badSections;
        return;
    }
    int tableId = s[0];
    // The 12-bit length counts the bytes after these three, the CRC included.
    std::size_t sectionLength = ((s[1] & 0x0F) << 8) | s[2];
    // The syntax indicator must be set, and 9 is the least a section holds: five fixed header
    // bytes after the length plus the 4-byte CRC. Example: a PAT with one program has length 13,
    // so `end` is s + 12 and the loop below reads one entry at s + 8.
    if (!(s[1] & 0x80) || sectionLength < 9 || 3 + sectionLength > available || crc32(s, 3 + sectionLength) != 0) {
        ++stats_.badSections;
        return;
    }
    const std::uint8_t* end = s + 3 + sectionLength - 4;  // before the CRC
    if (pid == 0) {
        if (tableId != 0x00) return;
        // Each entry is four bytes: a program number, then a 13-bit PID. Program 0 is skipped.
        for (const std::uint8_t* q = s + 8; q + 4 <= end; q += 4) {
            int program = (q[0] << 8) | q[1];
            if (program != 0) {
                // The previous PMT's PIDs stay in use until a PMT arrives on this PID.
                pmtPID_ = ((q[2] & 0x1F) << 8) | q[3];
                return;  // the first program is the one played
            }
        }
        return;
    }
    // A PMT adds the PCR PID and the program info length to the 9 bytes, hence 13.
    if (tableId != 0x02 || sectionLength < 13) {
        ++stats_.badSections;
        return;
    }
    int pcr = ((s[8] & 0x1F) << 8) | s[9];
    std::size_t programInfo = ((s[10] & 0x0F) << 8) | s[11];
    // Program descriptors are skipped, leaving `q` at the first stream entry.
    const std::uint8_t* q = s + 12 + programInfo;
    if (q > end) {
        ++stats_.badSections;
        return;
    }
    std::vector<int> metadata;
    // Each stream entry is 5 bytes plus its descriptor length.
    while (q + 5 <= end) {
        int streamType = q[0];
        int esPid = ((q[1] & 0x1F) << 8) | q[2];
        std::size_t infoLength = ((q[3] & 0x0F) << 8) | q[4];
        if (q + 5 + infoLength > end) {
            ++stats_.badSections;
            return;
        }
        if (streamType == kMetadataStreamType) metadata.push_back(esPid);
        q += 5 + infoLength;
    }
    // The tables change only after the whole section checks out, so a bad entry leaves the
    // previous PCR PID and metadata PIDs in force. A PCR PID of 0x1FFF is taken as none.
    pcrPID_ = pcr == 0x1FFF ? std::nullopt : std::optional<int>(pcr);
    metadataPIDs_ = std::move(metadata);
}

void TSDemuxer::flush(int pid, const SampleHandler& handler) {
    auto it = std::find_if(pes_.begin(), pes_.end(), [pid](const auto& e) { return e.first == pid; });
    if (it == pes_.end() || !it->second.active) return;
    // The buffer is emptied and made inactive before parsing, so every return below leaves this
    // PID waiting for a new unit start.
    std::vector<std::uint8_t> bytes = std::move(it->second.bytes);
    it->second.bytes.clear();
    it->second.active = false;

    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    // The data needs the 00 00 01 start code and '10' in the top bits of byte 6, which marks the
    // optional header held in bytes 6 to 8.
    if (n < 9 || p[0] != 0 || p[1] != 0 || p[2] != 1 || (p[6] & 0xC0) != 0x80) {
        ++stats_.droppedPES;
        return;
    }
    std::size_t packetLength = (std::size_t(p[4]) << 8) | p[5];
    // A length of 0 means unbounded, so all gathered bytes are used. Example: a length of 20 keeps
    // n = 26 and drops the rest of the last packet.
    if (packetLength != 0) {
        if (6 + packetLength > n) {  // cut short
            ++stats_.droppedPES;
            return;
        }
        n = 6 + packetLength;  // the rest of the last packet is stuffing
    }
    std::size_t headerLength = p[8];
    if (9 + headerLength > n) {
        ++stats_.droppedPES;
        return;
    }
    MetadataSample sample;
    sample.pid = pid;
    // The PTS/DTS flags mean: 00 no timestamp, 10 PTS, 11 PTS and DTS (the DTS is not read); 01 is
    // refused.
    int ptsDts = p[7] >> 6;
    if (ptsDts == 1) {
        ++stats_.droppedPES;
        return;
    }
    if (ptsDts & 0x02) {
        if (headerLength < 5) {
            ++stats_.droppedPES;
            return;
        }
        sample.pts = timestamp(p + 9);
        if (!sample.pts) {
            ++stats_.droppedPES;
            return;
        }
    }
    // The payload runs from after the optional header up to the PES length.
    sample.payload.assign(p + 9 + headerLength, p + n);
    // With an empty handler, the tables and statistics are still updated.
    if (handler) handler(sample);
}

}  // namespace av
