// Sharing rows among threads, and the progress bar on a terminal.
#include "host/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace jxhost {

bool stderr_is_terminal() {
#if defined(_WIN32)
    return _isatty(2) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

int worker_count(int threads, int rows) {
    int n = threads;
    if (n <= 0) {
        const unsigned hw = std::thread::hardware_concurrency();
        n = hw == 0 ? 1 : static_cast<int>(std::min(hw, 1024u));
    }
    return std::max(1, std::min(n, std::max(rows, 1)));
}

namespace {

void draw_bar(const std::string& label, int done, int total, const ProgressSpan& span) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - span.start).count();
    // Padded so a shorter line overwrites all of a longer one before it.
    std::fprintf(stderr, "\r%-100s", progress_line(label, done, total, span, elapsed).c_str());
    std::fflush(stderr);
}

}  // namespace

std::string format_duration(double seconds) {
    if (!(seconds >= 0)) seconds = 0;
    if (seconds > 359999) seconds = 359999;  // 99:59:59 at most
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

std::string progress_line(const std::string& label, int done, int total, const ProgressSpan& span,
                          double elapsed_seconds) {
    constexpr int width = 30;
    const int filled = total > 0 ? static_cast<int>(static_cast<long long>(done) * width / total) : width;
    const int percent = total > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / total) : 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(width - filled), '.');
    char head[32];
    std::snprintf(head, sizeof head, "%3d%%", percent);
    std::string line = label + " [" + bar + "] " + head + "  " + format_duration(elapsed_seconds);
    const int parts = span.parts > 0 ? span.parts : 1;
    const double fraction = (span.part + (total > 0 ? static_cast<double>(done) / total : 1.0)) / parts;
    // A guess from the first percent would swing wildly; wait for a little of the work.
    if (fraction >= 0.01 && fraction < 1 && elapsed_seconds >= 0.5) {
        line += ", " + format_duration(elapsed_seconds * (1 - fraction) / fraction) + " left";
    }
    return line;
}

InOrder::InOrder(int rows, std::function<void(int row)> consume)
    : rows_(rows < 0 ? 0 : rows), consume_(std::move(consume)), ready_(new std::atomic<bool>[static_cast<std::size_t>(rows_)]) {
    for (int i = 0; i < rows_; ++i) ready_[static_cast<std::size_t>(i)].store(false, std::memory_order_relaxed);
}

void InOrder::finished(int row) {
    if (row < 0 || row >= rows_) return;
    ready_[static_cast<std::size_t>(row)].store(true);
    pass_on();
}

void InOrder::pass_on() {
    // Every access is sequentially consistent: a worker that marks its row ready and then
    // finds another passing rows on is seen by that one's last look below (or by whoever
    // takes the turn after it), so no ready row is left behind.
    for (;;) {
        if (busy_.exchange(true)) return;
        if (failed_.load()) {
            busy_.store(false);
            return;
        }
        int next = next_.load();
        try {
            while (next < rows_ && ready_[static_cast<std::size_t>(next)].load()) {
                consume_(next);
                next_.store(++next);
            }
        } catch (...) {
            failed_.store(true);
            busy_.store(false);
            throw;
        }
        busy_.store(false);
        if (next >= rows_ || !ready_[static_cast<std::size_t>(next)].load()) return;
    }
}

void for_each_row(int rows, int threads, const std::function<void(int row, int worker)>& fn, bool progress,
                  const std::string& label) {
    for_each_row(rows, threads, fn, progress, label, ProgressSpan{});
}

void for_each_row(int rows, int threads, const std::function<void(int row, int worker)>& fn, bool progress,
                  const std::string& label, const ProgressSpan& span) {
    if (rows <= 0) return;
    const int workers = worker_count(threads, rows);
    const bool bar = progress && stderr_is_terminal();

    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex lock;
    std::condition_variable finished;

    auto work = [&](int worker) {
        for (;;) {
            if (failed.load()) return;
            const int row = next.fetch_add(1);
            if (row >= rows) return;
            try {
                fn(row, worker);
            } catch (...) {
                std::lock_guard<std::mutex> hold(lock);
                if (!error) error = std::current_exception();
                failed.store(true);
                finished.notify_all();
                return;
            }
            if (done.fetch_add(1) + 1 == rows) {
                std::lock_guard<std::mutex> hold(lock);
                finished.notify_all();
            }
        }
    };

    // The calling thread starts every worker itself. On a virtual machine a thread that
    // has only just started may take some milliseconds to start another (about 4 ms
    // here), so workers starting one another leave the last idle for a good part of a
    // short render; the calling thread has them all running within half a millisecond.
    // With a bar, the calling thread draws while worker 0 runs on a thread of its own.
    // Threads that can not be had leave their rows to the others.
    std::vector<std::thread> pool(static_cast<std::size_t>(workers));
    for (int w = bar ? 0 : 1; w < workers; ++w) {
        try {
            pool[static_cast<std::size_t>(w)] = std::thread(work, w);
        } catch (const std::system_error&) {
        }
    }
    if (pool[0].joinable()) {
        {
            std::unique_lock<std::mutex> hold(lock);
            while (done.load() < rows && !failed.load()) {
                draw_bar(label, done.load(), rows, span);
                finished.wait_for(hold, std::chrono::milliseconds(100));
            }
        }
        pool[0].join();
        draw_bar(label, done.load(), rows, span);
        // A sequence keeps one line; the last part ends it.
        if (span.part + 1 >= span.parts) std::fputc('\n', stderr);
    } else {
        work(0);
    }
    for (std::thread& t : pool) {
        if (t.joinable()) t.join();
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace jxhost
