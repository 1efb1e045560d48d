#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace av {

// A small, strict MPEG-2 transport stream reader for what the players take from a segment: the
// program's PCR and the PES packets of its timed-metadata streams (stream type 0x15, ID3).
// Packets are read only on 188-byte boundaries after a sync byte; a packet with the error flag,
// scrambling, a reserved adaptation control or an adaptation field longer than the packet is
// skipped; PSI sections must fit their packet and pass their CRC; a PES whose header or length does
// not add up is dropped. Nothing is read past the end of a packet or of the input.
class TSDemuxer {
  public:
    static constexpr std::size_t kPacketSize = 188;
    static constexpr int kMetadataStreamType = 0x15;

    struct MetadataSample {
        int pid = 0;
        std::optional<std::uint64_t> pts;   // 90 kHz, 33 bits
        std::vector<std::uint8_t> payload;  // the PES payload (ID3 tags)
    };

    struct Statistics {
        std::size_t packets = 0;         // well-formed packets read
        std::size_t skippedPackets = 0;  // malformed packets skipped
        std::size_t skippedBytes = 0;    // bytes passed over to find the sync
        std::size_t droppedPES = 0;      // metadata PES packets that did not parse
        std::size_t badSections = 0;     // PSI sections refused (length or CRC)
    };

    using SampleHandler = std::function<void(const MetadataSample& sample)>;

    // Reads a whole buffer (one segment), calling `handler` for every complete metadata PES in
    // stream order. The demuxer keeps its program tables between calls, so consecutive segments
    // of one stream can be read one after the other.
    void demux(const std::uint8_t* data, std::size_t length, const SampleHandler& handler);

    // The base (90 kHz) of the first PCR of the last demux() call.
    std::optional<std::uint64_t> firstPCR() const { return firstPCR_; }
    const std::vector<int>& metadataPIDs() const { return metadataPIDs_; }
    std::optional<int> pcrPID() const { return pcrPID_; }
    const Statistics& statistics() const { return stats_; }

    static std::uint32_t crc32(const std::uint8_t* data, std::size_t length);

  private:
    void packet(const std::uint8_t* p, const SampleHandler& handler);
    void section(int pid, const std::uint8_t* payload, std::size_t length);
    void flush(int pid, const SampleHandler& handler);
    bool isMetadataPID(int pid) const;

    struct PESBuffer {
        bool active = false;
        std::vector<std::uint8_t> bytes;
    };

    std::optional<int> pmtPID_;
    std::optional<int> pcrPID_;
    std::vector<int> metadataPIDs_;
    std::vector<std::pair<int, PESBuffer>> pes_;
    std::optional<std::uint64_t> firstPCR_;
    Statistics stats_;
};

}  // namespace av
