// Throughput of our logger against the floor of one write(2) per line and against spdlog.
//
//   cmake -S . -B build-l -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVESSA_BUILD_BENCH=ON
//   cmake --build build-l --target log_bench
//   ./build-l/bench/logging/log_bench [lines=200000] [directory=$TMPDIR or /tmp]
//
// Every run writes the same number of INFO records of the same message into a fresh file in a
// new directory, through:
//   ours, file sink            our Logger with only the LogFileSink (40000-byte keep-one limit)
//   ours, stdout + file sink   the product's pair: StdoutSink on /dev/null, then the file
//   raw write(2)               the finished line written with one write(2) each, no limit
//   spdlog basic, flush/line   spdlog's basic_file_sink_mt, flushed after every line: one
//                              write(2) per line, as ours
//   spdlog basic, buffered     the same without flushing: stdio batches many lines per write(2)
//   spdlog rotating 40000/0    rotating_file_sink_mt at 40000 bytes keeping no copies, flushed
//                              per line: the nearest thing to our keep-one file
// each with one thread and with two threads sharing the work. Printed: lines/second, and our
// file-sink figure with as many threads divided by each (above 1: we are faster).
#include <fcntl.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logging/line_layout.hpp"
#include "logging/log_file_sink.hpp"
#include "logging/logger.hpp"
#include "logging/stdout_sink.hpp"

namespace {

using namespace corvessa;
using Clock = std::chrono::steady_clock;

constexpr std::string_view MESSAGE = "health probe failed (3 of 5): connection refused";

struct Result {
    std::string name;
    int threads;
    double lines_per_second;
};

// Runs `write_lines(count)` on `threads` threads, `lines` in all, and times the whole.
double lines_per_second(std::size_t lines, int threads,
                        const std::function<void(std::size_t count)>& write_lines) {
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(write_lines, lines / static_cast<std::size_t>(threads));
    }
    for (auto& worker : workers) {
        worker.join();
    }
    const std::chrono::duration<double> took = Clock::now() - start;
    return static_cast<double>(lines) / took.count();
}

std::unique_ptr<Logger> our_logger(const std::filesystem::path& path, bool with_stdout,
                                   int devnull) {
    std::vector<std::unique_ptr<LogSink>> sinks;
    if (with_stdout) {
        sinks.push_back(std::make_unique<StdoutSink>(devnull));
    }
    auto file = std::make_unique<LogFileSink>(path);
    if (!file->start().ok()) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    sinks.push_back(std::move(file));
    return std::make_unique<Logger>(std::move(sinks));
}

std::shared_ptr<spdlog::logger> spdlog_logger(spdlog::sink_ptr sink, bool flush_each_line) {
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "[%Y-%m-%d][%H:%M:%S][%n][%l] %v", spdlog::pattern_time_type::utc));
    auto logger = std::make_shared<spdlog::logger>("app_lib", std::move(sink));
    logger->set_level(spdlog::level::info);
    logger->flush_on(flush_each_line ? spdlog::level::trace : spdlog::level::off);
    return logger;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200'000;
    std::filesystem::path base =
        argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
    std::string pattern = (base / "log-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

    int run = 0;
    auto fresh_file = [&] { return dir / ("run" + std::to_string(run++) + ".log"); };
    const LogRecord record{LogLevel::info, APP_TARGET, MESSAGE, std::source_location::current()};
    const std::string line = format_line(record, std::chrono::system_clock::now());

    std::vector<Result> results;
    for (int threads : {1, 2}) {
        for (bool with_stdout : {false, true}) {
            auto logger = our_logger(fresh_file(), with_stdout, devnull);
            results.push_back({with_stdout ? "ours, stdout + file sink" : "ours, file sink",
                               threads, lines_per_second(lines, threads, [&](std::size_t count) {
                                   for (std::size_t i = 0; i < count; ++i) {
                                       logger->log(LogRecord{LogLevel::info, APP_TARGET, MESSAGE,
                                                             std::source_location::current()});
                                   }
                               })});
        }

        const int fd =
            ::open(fresh_file().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        results.push_back(
            {"raw write(2)", threads, lines_per_second(lines, threads, [&](std::size_t count) {
                 for (std::size_t i = 0; i < count; ++i) {
                     if (::write(fd, line.data(), line.size()) < 0) {
                         std::perror("write");
                         std::exit(1);
                     }
                 }
             })});
        ::close(fd);

        const struct {
            const char* name;
            bool rotating;
            bool flush;
        } spdlog_runs[] = {{"spdlog basic, flush/line", false, true},
                           {"spdlog basic, buffered", false, false},
                           {"spdlog rotating 40000/0", true, true}};
        for (const auto& s : spdlog_runs) {
            spdlog::sink_ptr sink;
            if (s.rotating) {
                sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                    fresh_file().string(), LOG_FILE_MAX_BYTES, 0);
            } else {
                sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(fresh_file().string());
            }
            auto logger = spdlog_logger(std::move(sink), s.flush);
            results.push_back(
                {s.name, threads, lines_per_second(lines, threads, [&](std::size_t count) {
                     for (std::size_t i = 0; i < count; ++i) {
                         logger->info(MESSAGE);
                     }
                     logger->flush();
                 })});
        }
    }

    std::printf("%zu lines of %zu bytes into files under %s\n\n", lines, line.size(), dir.c_str());
    std::printf("%-28s %7s %14s %12s\n", "run", "threads", "lines/s", "ours / it");
    for (const auto& r : results) {
        // Ours: the file-sink run with the same number of threads.
        double ours = 0;
        for (const auto& o : results) {
            if (o.name == "ours, file sink" && o.threads == r.threads) {
                ours = o.lines_per_second;
            }
        }
        std::printf("%-28s %7d %14.0f %12.2f\n", r.name.c_str(), r.threads, r.lines_per_second,
                    ours / r.lines_per_second);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    ::close(devnull);
    return 0;
}
