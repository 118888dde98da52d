/*
 * Keeps the queued lines as one string beside a queue of their lengths, whose sum equals the
 * string's size; pushing, writing and trimming each change both together.
 */
#include "logging/pending_lines.hpp"

namespace corvessa {

void PendingLines::push(std::string_view line) {
    if (line.empty()) {
        return;
    }
    bytes_.append(line);  // unchanged if it throws
    try {
        lengths_.push_back(line.size());
    } catch (...) {
        bytes_.resize(bytes_.size() - line.size());
        throw;
    }
}

std::string_view PendingLines::unwritten() const noexcept {
    return std::string_view(bytes_).substr(front_written_);
}

void PendingLines::mark_written(std::size_t bytes) noexcept {
    // With lengths 5 and 4 and 2 bytes already written, 5 more give 7: the first line leaves and 2
    // count towards the second.
    std::size_t done = front_written_ + bytes;
    std::size_t whole = 0;
    while (!lengths_.empty() && done >= lengths_.front()) {
        done -= lengths_.front();
        whole += lengths_.front();
        lengths_.pop_front();
    }
    bytes_.erase(0, whole);
    front_written_ = done;
}

std::size_t PendingLines::trim() noexcept {
    const std::size_t first_droppable = front_written_ != 0 ? 1 : 0;
    std::size_t dropped = 0;
    // The extra 1 keeps the newest line, even when it alone exceeds the bound.
    while (bytes_.size() > max_bytes_ && lengths_.size() > first_droppable + 1) {
        const std::size_t offset = first_droppable == 0 ? 0 : lengths_.front();
        const auto victim = lengths_.begin() + static_cast<std::ptrdiff_t>(first_droppable);
        bytes_.erase(offset, *victim);
        lengths_.erase(victim);
        ++dropped;
    }
    return dropped;
}

}  // namespace corvessa
