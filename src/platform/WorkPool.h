#pragma once

class QThreadPool;

namespace vigilex {

// The threads of the program's own blocking work: file copies, moves and scans, hashing, archives, child
// processes. Qt's raster engine splits the fills of a paint over QThreadPool::globalInstance() and waits for
// them on the main thread; work of ours queued in that pool would hold up painting behind a folder scan, so it
// never goes there. Threads start when work comes and end after half a minute without any.
QThreadPool &workPool();

// Keeps the global pool, which only painting uses, to `threads` threads (at least one). Called once at launch:
// an idle program then keeps two threads for painting instead of one per core, each woken in turn by every
// repaint.
void limitPaintPool(int threads);

} // namespace vigilex
