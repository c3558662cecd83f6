// A few threads that share the ordering and the rewrite of a large file, each doing its own
// part of a job. Between jobs they spin for a moment, then yield the CPU and at last sleep,
// so that a job handed out soon after the last one starts at once.
#pragma once

inline constexpr int MaxWorkers = 8;

// worker is 0 .. workers - 1; the thread that hands the job out is worker 0.
using WorkerJob = void (*)(int worker, int workers);

// The CPUs this process may run on that nothing else is running on just now.
int IdleCpus();
// Starts threads besides the calling one, up to wanted in all and MaxWorkers at most. Where
// none can be started the jobs run on the calling thread alone.
void StartWorkers(int wanted);
// The threads that take part in a job, the calling one included (at least 1).
int WorkerCount();
// Ends the workers from count on: the jobs that follow run on the others.
void KeepWorkers(int count);
// Runs job on every worker, the caller as worker 0; returns when all are done.
void RunOnWorkers(WorkerJob job);
// Hands job to the other workers (1 .. WorkerCount() - 1) and returns at once; the caller
// goes on with work of its own and then waits for them with WaitForWorkers.
void StartOnWorkers(WorkerJob job);
void WaitForWorkers();
// Whether the other workers are done with the job last handed out.
bool WorkersDone();
// One step of a spinning wait. It is no pause instruction: under a hypervisor a run of
// those makes the virtual CPU give way, for far longer than the wait.
inline void SpinPause() { __asm__ __volatile__("" ::: "memory"); }
