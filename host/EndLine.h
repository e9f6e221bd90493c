#pragma once
// The last line a program says as it ends, written the way an ending may write: with write(2) only
// (no stdio, whose stream lock a stuck thread may hold; no allocation), from any thread or a signal
// handler, and so that a line the output cannot take now never holds the end that was asked for.
#include <cstddef>

// [any thread, a signal handler too] Writes `size` bytes of `text` to `fd` in pieces a pipe takes
// whole (PIPE_BUF), retrying a write a signal broke off. Before each piece, when `fd` cannot take it
// now and `givenUp()` is true (a stop came that is not to wait for this line), gives the rest up; a
// piece the output can take is written, and one that waits is given up as soon as `givenUp()` turns
// true (the next stop, whose handler ends the process). The bytes written.
size_t writeEndLine(int fd, const char* text, size_t size, bool (*givenUp)());
