#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace corvessa {

// The lines the log file has yet to receive, oldest first, kept as whole lines within a bound.
// A write that fails halfway leaves part of the oldest line in the file: the rest follows before
// anything else, and that line is never dropped. Not synchronised: its owner's lock covers it.
class PendingLines {
  public:
    // Lines beyond `max_bytes` are dropped by trim(), oldest first.
    explicit PendingLines(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    // Appends one line; an empty one adds nothing. Throws std::bad_alloc when memory runs out,
    // with the lines unchanged.
    void push(std::string_view line);

    // The bytes still to be written: the rest of the oldest line and every line after it.
    std::string_view unwritten() const noexcept;

    // Counts the first `bytes` of unwritten() as written. The lines now whole in the file leave;
    // a line written only in part stays, remembering how much of it is in.
    void mark_written(std::size_t bytes) noexcept;

    // A new file gets the oldest line whole, even if part of it reached the previous file: the
    // start of a file never holds a torn line.
    void rewrite_oldest_whole() noexcept { front_written_ = 0; }

    // Keeps the lines within the bound by dropping the oldest whole lines. The newest line always
    // stays, and so does a line that is partly in the file. Returns how many lines were dropped.
    std::size_t trim() noexcept;

  private:
    const std::size_t max_bytes_;
    std::string bytes_;
    // Length of each line in bytes_, oldest first, so that whole lines can be dropped.
    std::deque<std::size_t> lengths_;
    // How much of the oldest line the file holds already.
    std::size_t front_written_ = 0;
};

}  // namespace corvessa
