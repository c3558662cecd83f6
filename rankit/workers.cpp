// The worker threads: each sleeps on the pool's generation (a futex wait, through
// std::atomic::wait) and, woken for a new one, joins its fork while it is still open, runs
// the job and counts itself done. The one word Entry makes the coming, the closing and the
// counting exact: a worker never counts itself into a generation other than the one it
// came for, and the join waits for exactly the workers that came.
#include "rankit/workers.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t WorkerStack = 128 * 1024;  // the deepest job (the ranking) needs about 30 KB
constexpr uint64_t Open = uint64_t{1} << 31;
constexpr uint64_t OneCame = uint64_t{1} << 16;
constexpr uint64_t Counts = 0x7fff;

uint32_t GenerationOf(uint64_t entry) { return static_cast<uint32_t>(entry >> 32); }
uint64_t CameOf(uint64_t entry) { return (entry >> 16) & Counts; }
uint64_t DoneOf(uint64_t entry) { return entry & Counts; }

// Comes into generation: true while it is open.
bool Come(WorkerPool& pool, uint32_t generation)
{
    uint64_t entry = pool.Entry.load(std::memory_order_acquire);
    while (GenerationOf(entry) == generation && (entry & Open) != 0) {
        if (pool.Entry.compare_exchange_weak(entry, entry + OneCame, std::memory_order_acq_rel)) return true;
    }
    return false;
}

void CountDone(WorkerPool& pool, uint32_t generation)
{
    uint64_t entry = pool.Entry.load(std::memory_order_relaxed);
    while (GenerationOf(entry) == generation) {
        if (pool.Entry.compare_exchange_weak(entry, entry + 1, std::memory_order_acq_rel)) {
            pool.Entry.notify_all();
            return;
        }
    }
}

void* WorkerMain(void* argument)
{
    SortRun& run = *static_cast<SortRun*>(argument);
    WorkerPool& pool = run.Pool;
    uint32_t seen = 0;
    for (;;) {
        pool.Posted.wait(seen, std::memory_order_acquire);
        uint32_t generation = pool.Posted.load(std::memory_order_acquire);
        if (generation == seen) continue;
        seen = generation;
        if (!Come(pool, generation)) continue;
        pool.Job.load(std::memory_order_relaxed)(run);
        CountDone(pool, generation);
    }
    return nullptr;
}

}  // namespace

// From the system's count of runnable threads, this one among them: a worker on a busy CPU
// only takes turns with what runs there.
int IdleCpus()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    int cpus = CPU_COUNT(&set);
    int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return cpus;
    char text[128];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return cpus;
    text[n] = 0;
    // "0.50 0.40 0.30 3/234 5678": the fourth field counts the runnable threads.
    const char* field = text;
    for (int spaces = 0; spaces < 3 && field != nullptr; ++spaces) {
        field = std::strchr(field, ' ');
        if (field != nullptr) ++field;
    }
    int running = field != nullptr ? std::atoi(field) : 1;
    return std::max(1, std::min(cpus, cpus - running + 1));
}

void StartWorkers(SortRun& run, int wanted)
{
    if (run.Pool.Threads > 1 || wanted < 2) return;
    // The workers take no signals but those of their own faults: an ending signal is
    // handled by the main thread, as it is without them.
    sigset_t all, before;
    sigfillset(&all);
    for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL})
        sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, WorkerStack);
    // A new thread may start on the CPU of the one that made it and take turns with it; the
    // workers keep off the CPU this thread is on.
    cpu_set_t others;
    int here = sched_getcpu();
    if (sched_getaffinity(0, sizeof others, &others) == 0 && here >= 0 && CPU_COUNT(&others) > 1) {
        CPU_CLR(here, &others);
        pthread_attr_setaffinity_np(&attributes, sizeof others, &others);
    }
    for (int started = 1; started < wanted; ++started) {
        pthread_t thread;
        if (pthread_create(&thread, &attributes, WorkerMain, &run) != 0) break;
        ++run.Pool.Threads;
    }
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void ForkWorkers(SortRun& run, WorkerJob job)
{
    WorkerPool& pool = run.Pool;
    if (pool.Threads == 1) return;
    uint32_t generation = pool.Posted.load(std::memory_order_relaxed) + 1;
    pool.Job.store(job, std::memory_order_relaxed);
    pool.Entry.store(static_cast<uint64_t>(generation) << 32 | Open, std::memory_order_release);
    pool.Posted.store(generation, std::memory_order_release);
    pool.Posted.notify_all();
}

void JoinWorkers(SortRun& run)
{
    WorkerPool& pool = run.Pool;
    if (pool.Threads == 1) return;
    uint64_t entry = pool.Entry.fetch_and(~Open, std::memory_order_acq_rel) & ~Open;
    while (DoneOf(entry) < CameOf(entry)) {
        pool.Entry.wait(entry, std::memory_order_acquire);
        entry = pool.Entry.load(std::memory_order_acquire);
    }
}

void ShareOnWorkers(SortRun& run, WorkerJob job)
{
    ForkWorkers(run, job);
    job(run);
    JoinWorkers(run);
}
