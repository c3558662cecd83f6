// The threads that share the key taking, the ranking and the rewrite of a large file: each
// phase forks them on a job and joins them. A job shares its work by claiming parts of it,
// so the phase's own thread can do it all; a worker that comes late (a virtual CPU that the
// host has given to something else) finds its generation closed and is not waited for.
#pragma once
#include "rankit/rankit.h"

// The most threads a sort takes, the calling one included. Measured from 4096 to 32767
// records: a second thread takes 0.7 to 0.9 of one thread's wall time for 1.0 to 1.2 of its
// processor time; each one more gains a few percent of the wall time for 5 to 15 percent
// more processor time.
inline constexpr int MostThreads = 2;

// The CPUs this process may run on that nothing else is running on just now.
int IdleCpus();
// Starts threads besides the calling one, up to wanted in all. Where none can be started
// the jobs run on the calling thread alone.
void StartWorkers(SortRun& run, int wanted);
// The threads the jobs are shared among, the calling one included.
inline int WorkerCount(const SortRun& run) { return run.Pool.Threads; }
// Fork: wakes the workers for job. Join: closes the fork to workers still to come, and
// waits for those that came to be done. Between the two the calling thread does its part.
void ForkWorkers(SortRun& run, WorkerJob job);
void JoinWorkers(SortRun& run);
// Runs job on this thread and on every worker that comes in time; returns when all are done.
void ShareOnWorkers(SortRun& run, WorkerJob job);
