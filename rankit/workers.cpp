// The worker threads: each waits for the job number to change and runs the job handed out
// with it. Spinning first keeps the hand-over to microseconds; a worker that has had
// nothing to do for a while sleeps on the same atomic, woken by the next job.
//
// The job number and the job are one word, so that a worker always runs the job of the
// number it saw; a worker that saw an older number than the newest runs the newest job
// only. Nothing waits for all workers to come: a shared job counts its own work done, and a
// task is taken by one worker, or at the end by the thread that needs it.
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

// The jobs and tasks handed out so far, each once: a posting names one by its place here.
constexpr int MaxKinds = 16;
WorkerJob Kinds[MaxKinds];
int KindCount = 0;

// Job number << 32 | kind << 1 | whether it is a task. Only its number is waited on.
std::atomic<uint64_t> Posting{0};
std::atomic<int32_t> PostedNumber{0};
// The number of the newest task that a worker (or the thread that needed it) has taken, and
// of the newest one done.
std::atomic<uint32_t> TaskTaken{0};
std::atomic<int32_t> TaskFinished{0};
uint32_t TaskNumber = 0;  // the task handed out last, and what it runs
WorkerJob Task = nullptr;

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

// Takes task number (once): true for the one thread that gets it. A late worker with an
// older number never takes a newer task.
bool TakeTask(uint32_t number)
{
    uint32_t taken = TaskTaken.load(std::memory_order_relaxed);
    while (taken < number) {
        if (TaskTaken.compare_exchange_weak(taken, number, std::memory_order_acq_rel)) return true;
    }
    return false;
}

void RunTask(uint32_t number, WorkerJob task)
{
    task();
    TaskFinished.store(static_cast<int32_t>(number), std::memory_order_release);
    TaskFinished.notify_all();
}

pthread_attr_t Attributes;  // of the workers, while they are started
int Wanted = 1;

void* WorkerMain(void* argument)
{
    int worker = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    // The first worker starts the others, so that the main thread goes on at once; a worker
    // that cannot be started is simply not there to claim work.
    if (worker == 1) {
        for (int other = 2; other < Wanted; ++other) {
            pthread_t thread;
            if (pthread_create(&thread, &Attributes, WorkerMain, reinterpret_cast<void*>(intptr_t{other})) != 0) break;
        }
        pthread_attr_destroy(&Attributes);
    }
    int32_t seen = 0;
    for (;;) {
        AwaitChange(PostedNumber, seen);
        uint64_t posting = Posting.load(std::memory_order_acquire);
        seen = static_cast<int32_t>(posting >> 32);
        int kind = static_cast<int>((posting >> 1) & 0x7fffffff);
        if ((posting & 1) == 0)
            Kinds[kind]();
        else if (TakeTask(static_cast<uint32_t>(seen)))
            RunTask(static_cast<uint32_t>(seen), Kinds[kind]);
    }
    return nullptr;
}

void Post(uint64_t kindAndTask)
{
    int32_t number = PostedNumber.load(std::memory_order_relaxed) + 1;
    Posting.store(static_cast<uint64_t>(number) << 32 | kindAndTask, std::memory_order_release);
    PostedNumber.store(number, std::memory_order_release);
    PostedNumber.notify_all();
}

uint64_t KindOf(WorkerJob job)
{
    for (int k = 0; k < KindCount; ++k) {
        if (Kinds[k] == job) return static_cast<uint64_t>(k) << 1;
    }
    if (KindCount == MaxKinds) std::abort();
    Kinds[KindCount] = job;
    return static_cast<uint64_t>(KindCount++) << 1;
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
    pthread_attr_init(&Attributes);
    pthread_attr_setdetachstate(&Attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&Attributes, WorkerStack);
    // A new thread may start on the CPU of the one that made it and take turns with it; the
    // workers keep off the CPU this thread is on.
    cpu_set_t others;
    int here = sched_getcpu();
    if (sched_getaffinity(0, sizeof others, &others) == 0 && here >= 0 && CPU_COUNT(&others) > 1) {
        CPU_CLR(here, &others);
        pthread_attr_setaffinity_np(&Attributes, sizeof others, &others);
    }
    Wanted = wanted;
    pthread_t first;
    if (wanted > 1 && pthread_create(&first, &Attributes, WorkerMain, reinterpret_cast<void*>(intptr_t{1})) == 0)
        Workers = wanted;
    else
        pthread_attr_destroy(&Attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

int WorkerCount() { return Workers; }

void ShareOnWorkers(WorkerJob job)
{
    if (Workers > 1) Post(KindOf(job));
    job();
}

void PostOnWorkers(WorkerJob job)
{
    if (Workers > 1) Post(KindOf(job));
}

void HandOutTask(WorkerJob task)
{
    Task = task;
    TaskNumber = static_cast<uint32_t>(PostedNumber.load(std::memory_order_relaxed) + 1);
    // Without workers the number is only counted: the task runs when it is needed.
    if (Workers == 1)
        PostedNumber.store(static_cast<int32_t>(TaskNumber), std::memory_order_relaxed);
    else
        Post(KindOf(task) | 1);
}

void FinishTask()
{
    if (TakeTask(TaskNumber)) {
        RunTask(TaskNumber, Task);
        return;
    }
    for (int32_t finished; (finished = TaskFinished.load(std::memory_order_acquire)) != static_cast<int32_t>(TaskNumber);)
        AwaitChange(TaskFinished, finished);
}
