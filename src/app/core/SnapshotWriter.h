#pragma once

#include "shared/CurrentTaskSnapshot.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Stores a run of current-task snapshots (one per alarm of a poll) on a thread of its own, one
// after another in the order given, so that writing the widget's file overlaps the next alarm's
// durable commit instead of adding to it. The reload requests stay on the caller's thread: one
// pair per stored snapshot, made as the caller looks in or at the end.
class SnapshotWriter
{
public:
    SnapshotWriter();
    ~SnapshotWriter();
    SnapshotWriter(const SnapshotWriter &) = delete;
    SnapshotWriter &operator=(const SnapshotWriter &) = delete;

    void write(CurrentTaskSnapshot snapshot);
    // Whether the widget's container could be written to when this writer was made: what each
    // job's line tells, without looking again for every job.
    bool containerAvailable() const { return m_containerAvailable; }
    // Asks for the reloads of the snapshots stored since the last look, without waiting.
    void announceStored();
    // Waits until every snapshot given so far is stored and announced. Returns how many could not
    // be stored since the last call.
    int finish();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake; // to the writing thread
    std::condition_variable m_idle; // to finish()
    std::deque<CurrentTaskSnapshot> m_queue;
    bool m_writing = false;
    bool m_stopping = false;
    int m_stored = 0; // stored, reloads not yet asked for
    int m_failed = 0;
    std::thread m_thread; // started by the first write
    bool m_containerAvailable = false;
};
