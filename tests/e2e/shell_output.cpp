#include "shell_output.hpp"

#include <sstream>

namespace corvessa::e2e {

void PrintTo(const Record& record, std::ostream* out) {
    *out << '[' << record.level << "] " << record.message;
}

const std::vector<Record> ONE_RESTART{
    {"WARN", "backend health check failed (1/5)"},
    {"WARN", "backend health check failed (2/5)"},
    {"WARN", "backend health check failed (3/5)"},
    {"WARN", "backend health check failed (4/5)"},
    {"WARN", "backend health check failed (5/5)"},
    {"ERROR", "backend unresponsive after 5 checks; restarting backend process"},
    {"INFO", "backend restarted successfully"},
};

std::vector<std::string> toolkit_problems(const std::string& text) {
    static const std::regex PROBLEM(
        R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[(Gtk|Gdk|GLib|GLib-[^\]]+)\]\[(WARN|ERROR)\] .*)");
    std::vector<std::string> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, PROBLEM)) {
            found.push_back(line);
        }
    }
    return found;
}

std::vector<Record> app_records(const std::string& text, std::vector<std::string>* lines) {
    static const std::regex LAYOUT(
        R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[app_lib\]\[(ERROR|WARN|INFO)\] (.*))");
    std::vector<Record> records;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        std::smatch match;
        if (std::regex_match(line, match, LAYOUT)) {
            records.push_back({match[1], match[2]});
            if (lines) {
                lines->push_back(line);
            }
        }
    }
    return records;
}

std::size_t count_lines(const std::string& text, const std::regex& line) {
    std::size_t count = 0;
    std::istringstream stream(text);
    for (std::string each; std::getline(stream, each);) {
        count += std::regex_match(each, line) ? 1 : 0;
    }
    return count;
}

std::size_t count_text(std::string_view text, std::string_view needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

}  // namespace corvessa::e2e
