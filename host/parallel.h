// Rows of a picture shared out to worker threads, with an optional progress bar.
#pragma once

#include <functional>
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

// Whether progress bars are drawn at all: stderr is a terminal.
bool stderr_is_terminal();

}  // namespace jxhost
