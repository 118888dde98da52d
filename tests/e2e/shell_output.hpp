#pragma once

// Reading what the shell and its demo backend write: the shell's own log records, and the lines
// that the demo backend prints on the shell's standard output.

#include <cstddef>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace corvessa::e2e {

// Lines that the demo backend prints for each request it serves.
inline const std::regex PAGE_REQUEST("demo-backend: GET /");
inline const std::regex HEALTH_REQUEST("demo-backend: GET /api/health");

// One record of the program's own code: its level and its message.
struct Record {
    std::string level;
    std::string message;
    friend bool operator==(const Record&, const Record&) = default;
};

void PrintTo(const Record& record, std::ostream* out);

// The records of one restart: five failed probes, the restart, and the new backend ready.
extern const std::vector<Record> ONE_RESTART;

// The records of the program's own code in `text`, in the layout
// "[YYYY-MM-DD][HH:MM:SS][app_lib][LEVEL] message"; `lines` receives each record's whole line.
std::vector<Record> app_records(const std::string& text, std::vector<std::string>* lines = nullptr);

// The warning and error records that GTK, GDK and GLib wrote through the shell's log (targets Gtk,
// Gdk, GLib and GLib-*), whole lines.
std::vector<std::string> toolkit_problems(const std::string& text);

// How many lines of `text` match `line` whole.
std::size_t count_lines(const std::string& text, const std::regex& line);

// How many times `needle` stands in `text`, without overlaps.
std::size_t count_text(std::string_view text, std::string_view needle);

}  // namespace corvessa::e2e
