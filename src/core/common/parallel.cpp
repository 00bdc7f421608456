/*
 * Runs the numbered parts of a job, in order on the caller when one thread is set, otherwise
 * through Qt's global pool.
 */
#include "common/parallel.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <atomic>
#include <numeric>
#include <vector>

namespace pc {

namespace {
std::atomic<int> setThreads{0};
} // namespace

int WorkerThreads()
{
    const int n = setThreads.load();
    return n > 0 ? n : std::max(1, QThread::idealThreadCount());
}

int SetWorkerThreads(int threads) { return setThreads.exchange(std::max(0, threads)); }

void ParallelFor(int parts, const std::function<void(int)>& body)
{
    if (parts <= 0)
        return;
    if (parts == 1 || WorkerThreads() == 1) {
        for (int i = 0; i < parts; ++i)
            body(i);
        return;
    }
    std::vector<int> items(static_cast<size_t>(parts));
    std::iota(items.begin(), items.end(), 0);
    // Blocks until the last item is done, so the reference to body stays valid.
    QtConcurrent::blockingMap(QThreadPool::globalInstance(), items, [&body](int i) { body(i); });
}

Piece PieceOf(int n, int parts, int i)
{
    // 64-bit products cannot overflow here. Neighbouring pieces share a boundary: 10 in 3 parts
    // gives [0, 3), [3, 6), [6, 10).
    const long long total = std::max(n, 0), k = std::max(parts, 1);
    return {int(total * i / k), int(total * (i + 1) / k)};
}

} // namespace pc
