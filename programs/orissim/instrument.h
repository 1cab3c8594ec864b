#pragma once
// A simulated ОРИС-01: what it answers to each command, and its measurement memory.
// Plain C++: no Qt. The serial side (pty, pacing) lives in main.cpp.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace rad::programs::orissim {

inline constexpr std::size_t kMemoryBytes = 8195;

// A whole-memory image: header, a few series of hourly-ish records, zeros after.
std::vector<uint8_t> defaultMemory();

class Instrument {
 public:
  struct Reply {
    Reply(std::string b = {}, bool isStream = false) : bytes(std::move(b)), stream(isStream) {}
    std::string bytes;
    bool stream = false;  // a download stream (the part --truncate cuts)
    std::string command;  // the line it answers, without its CR
    // Bytes the link program must ignore while it waits for this reply: the line
    // noise that --junk may put in front of it. Empty: nothing may come first.
    std::string ignorable;
  };
  struct Output {
    std::vector<std::string> commands;  // each line received, without its CR
    std::vector<Reply> replies;
  };

  // The image is padded with zeros (or cut) to the memory size.
  explicit Instrument(std::vector<uint8_t> memory = defaultMemory());

  // Bytes from the line; commands end with CR, LF is ignored.
  Output receive(const uint8_t* data, std::size_t n, std::time_t hostNow);
  // One command line without its CR (the replies' command and ignorable bytes unset).
  std::vector<Reply> command(const std::string& line, std::time_t hostNow);

  const std::vector<uint8_t>& memory() const { return memory_; }
  // What a last-series download delivers after 0xF0: header, last block, its end pair.
  std::vector<uint8_t> lastSeries() const;
  uint16_t number() const { return uint16_t(memory_[0] | memory_[1] << 8); }
  uint16_t sensitivity() const { return uint16_t(memory_[2] | memory_[3] << 8); }
  bool measuring() const { return measuring_; }
  std::tm currentTime(std::time_t hostNow) const;

  long clockOffset = 0;  // seconds the instrument's clock is ahead of the host's
  unsigned lastActivity = 123, meanActivity = 98;

 private:
  struct Block {
    std::size_t begin, end;
    uint16_t word;
  };  // [begin, end) with the end pair
  std::vector<Block> seriesBlocks() const;
  void startSeries(std::time_t hostNow);

  enum class Confirm { None, Clear, Number, Sensitivity };
  std::vector<uint8_t> memory_;
  std::string line_;
  Confirm confirm_ = Confirm::None;
  unsigned confirmValue_ = 0;
  bool measuring_ = true;
};

}  // namespace rad::programs::orissim
