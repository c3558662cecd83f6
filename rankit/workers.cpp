// The worker threads: each waits for the job number to change, runs the job, and counts
// itself done. Spinning first keeps the hand-over to microseconds; a worker that has had
// nothing to do for a while sleeps on the same atomic, woken by the next job.
#include "rankit/workers.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A wait spins a short while, then yields the CPU to any other thread that wants it, and
// then sleeps: a worker that waits longer than a hand-over takes gives its CPU back, which
// on a busy machine matters more than the time it takes to wake it.
constexpr long SpinNanoseconds = 50000;
constexpr long YieldNanoseconds = 200000;
constexpr size_t WorkerStack = 128 * 1024;  // the deepest job (the ranking) needs about 30 KB

int Workers = 1;
WorkerJob Job = nullptr;
std::atomic<int32_t> JobNumber{0};
std::atomic<int32_t> Busy{0};  // helpers still running the current job

long Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000L + t.tv_nsec;
}

// Waits until value is no longer old; whoever changes it calls notify_all on it.
void AwaitChange(const std::atomic<int32_t>& value, int32_t old)
{
    if (value.load(std::memory_order_acquire) != old) return;
    long start = Now();
    for (int spins = 1;; ++spins) {
        SpinPause();
        if (value.load(std::memory_order_acquire) != old) return;
        if (spins % 64 == 0 && Now() - start > SpinNanoseconds) break;
    }
    while (Now() - start < YieldNanoseconds) {
        sched_yield();
        if (value.load(std::memory_order_acquire) != old) return;
    }
    while (value.load(std::memory_order_acquire) == old)
        value.wait(old, std::memory_order_acquire);
}

void* WorkerMain(void* argument)
{
    int worker = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    int32_t seen = 0;
    for (;;) {
        AwaitChange(JobNumber, seen);
        seen = JobNumber.load(std::memory_order_acquire);
        // No job: the workers from Workers on are to end.
        bool retired = Job == nullptr && worker >= Workers;
        if (Job != nullptr) Job(worker, Workers);
        if (Busy.fetch_sub(1, std::memory_order_acq_rel) == 1) Busy.notify_all();
        if (retired) return nullptr;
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

void StartWorkers(int wanted)
{
    if (Workers > 1) return;
    if (wanted > MaxWorkers) wanted = MaxWorkers;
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
    int started = 1;
    for (; started < wanted; ++started) {
        pthread_t thread;
        if (pthread_create(&thread, &attributes, WorkerMain, reinterpret_cast<void*>(intptr_t{started})) != 0) break;
    }
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    Workers = started;
}

int WorkerCount() { return Workers; }

void KeepWorkers(int count)
{
    if (count >= Workers) return;
    Job = nullptr;
    Busy.store(Workers - 1, std::memory_order_relaxed);
    Workers = count;
    JobNumber.fetch_add(1, std::memory_order_release);
    JobNumber.notify_all();
    WaitForWorkers();
}

void StartOnWorkers(WorkerJob job)
{
    if (Workers == 1) return;
    Job = job;
    Busy.store(Workers - 1, std::memory_order_relaxed);
    JobNumber.fetch_add(1, std::memory_order_release);
    JobNumber.notify_all();
}

void WaitForWorkers()
{
    for (int32_t busy; (busy = Busy.load(std::memory_order_acquire)) != 0;)
        AwaitChange(Busy, busy);
}

bool WorkersDone() { return Busy.load(std::memory_order_acquire) == 0; }

void RunOnWorkers(WorkerJob job)
{
    StartOnWorkers(job);
    job(0, Workers);
    WaitForWorkers();
}
