// A few threads that share the ordering and the rewrite of a large file. Between jobs they
// spin for a moment, then yield the CPU and at last sleep, so that a job handed out soon
// after the last one starts at once.
//
// No job waits for a thread to come: a thread can be late by milliseconds (a virtual CPU
// that the host has given to something else), so the work of a shared job is claimed in
// parts by whoever is there, and a task that no worker has taken when its result is needed
// is run by the thread that needs it.
#pragma once

inline constexpr int MaxWorkers = 8;

using WorkerJob = void (*)();

// The CPUs this process may run on that nothing else is running on just now.
int IdleCpus();
// Starts threads besides the calling one, up to wanted in all and MaxWorkers at most. Where
// none can be started the jobs run on the calling thread alone.
void StartWorkers(int wanted);
// The threads the jobs are shared among, the calling one included: 1 where no worker could
// be started.
int WorkerCount();
// Runs job on every worker and on this thread, and returns when this thread's part is
// done. The job shares its work by claiming parts of it, and returns on this thread only when
// every part is done; a worker that comes late finds nothing left and returns at once.
void ShareOnWorkers(WorkerJob job);
// Hands job to every worker but this thread, and returns at once.
void PostOnWorkers(WorkerJob job);
// Hands task to the first worker that comes, and returns at once.
void HandOutTask(WorkerJob task);
// Waits for the task handed out last; where no worker has taken it yet, runs it here.
void FinishTask();
// One step of a spinning wait. It is no pause instruction: under a hypervisor a run of
// those makes the virtual CPU give way, for far longer than the wait.
inline void SpinPause() { __asm__ __volatile__("" ::: "memory"); }
