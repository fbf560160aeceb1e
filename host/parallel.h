// Rows of a picture shared out to worker threads, with an optional progress bar.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace jxhost {

// Number of workers for a request of `threads` (0: every core), never more than `rows`.
int worker_count(int threads, int rows);

// Calls fn(row, worker) once for every row in [0, rows), on worker_count(threads, rows)
// threads; worker is in [0, that count). Which worker takes which row varies from run to
// run, so fn must give the same result for a row whichever worker runs it. The first
// exception thrown by fn stops the remaining rows and is rethrown here.
// With `progress` set and stderr a terminal, a bar labelled `label` is drawn on stderr.
void for_each_row(int rows, int threads, const std::function<void(int row, int worker)>& fn, bool progress,
                  const std::string& label);

// Passes rows that workers finish in any order on to `consume` in their order (0, 1, ...):
// the worker that finishes the row next in line passes on it and every ready row after it
// while the others go on working, so a consumer that keeps up (a PNG encoder) runs beside
// the work instead of after it. consume never runs twice at once.
//
//     InOrder order(rows, [&](int row) { png.write_row(row_data(row)); });
//     for_each_row(rows, 0, [&](int row, int) { compute(row); order.finished(row); }, false, "");
//     // every row has been passed on here, unless consume threw
class InOrder {
public:
    InOrder(int rows, std::function<void(int row)> consume);
    // From a worker once `row` is complete; may run consume for it and the rows after it.
    // An exception from consume comes out here, and no row is passed on after it.
    void finished(int row);
    // Rows passed on so far.
    int passed() const { return next_.load(); }

private:
    void pass_on();

    int rows_;
    std::function<void(int)> consume_;
    std::unique_ptr<std::atomic<bool>[]> ready_;
    std::atomic<bool> busy_{false};  // a worker is passing rows on
    std::atomic<bool> failed_{false};  // consume threw: nothing more is passed on
    std::atomic<int> next_{0};       // the next row to pass on; written only while busy
};

// Where one run of rows stands in a longer piece of work (the frames of a sequence, the
// tiles of a sheet), so the bar can tell the time left for all of it.
struct ProgressSpan {
    int part = 0;   // parts finished before this one
    int parts = 1;  // in all
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();  // of the whole
};
void for_each_row(int rows, int threads, const std::function<void(int row, int worker)>& fn, bool progress,
                  const std::string& label, const ProgressSpan& span);

// "0:07", "12:31", "1:02:03".
std::string format_duration(double seconds);

// The bar's line without the carriage return: label, bar, percent of this run, elapsed
// time and the time left for the whole span (once a little is done).
std::string progress_line(const std::string& label, int done, int total, const ProgressSpan& span,
                          double elapsed_seconds);

// Whether progress bars are drawn at all: stderr is a terminal.
bool stderr_is_terminal();

}  // namespace jxhost
