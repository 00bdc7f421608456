#pragma once
// Long work spread over the cores: the parts of a job run on Qt's global
// thread pool, the calling thread taking its share, and the call returns when
// every part is done. Callers cut their work so that the result does not
// depend on how many threads there are or on the order the parts finish.

#include <functional>

namespace pc {

// Threads that share such work: the number set, else one per core.
int WorkerThreads();
// 0 for one per core; 1 runs every part in order on the calling thread.
// Returns the setting it replaces.
int SetWorkerThreads(int threads);

// Sets the number of threads for the life of the object (tests, measurements).
class WorkerThreadsFor {
public:
    explicit WorkerThreadsFor(int threads) : before_(SetWorkerThreads(threads)) {}
    ~WorkerThreadsFor() { SetWorkerThreads(before_); }
    WorkerThreadsFor(const WorkerThreadsFor&) = delete;
    WorkerThreadsFor& operator=(const WorkerThreadsFor&) = delete;

private:
    int before_;
};

// Runs body(i) for every i in [0, parts).
void ParallelFor(int parts, const std::function<void(int)>& body);

// The i-th of `parts` near-equal contiguous pieces of [0, n): [begin, end).
struct Piece {
    int Begin, End;
};
Piece PieceOf(int n, int parts, int i);

} // namespace pc
