#pragma once

#include "shared/CurrentTaskSnapshot.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Stores the current-task snapshots of a poll (one per alarm) on a thread of its own, so that
// writing the widget's file overlaps the next alarm's durable commit instead of adding to it.
//
// Like the phone's shared defaults, a value set is kept at once and reaches the file a little
// later: the first snapshot is written straight away, and while a poll runs the file is replaced
// at most once per `minimumSpacing`, always with the newest snapshot. One that was overtaken by a
// newer one before its turn is never written; none is written after a newer one. finish() writes
// the last one before it returns. The reload requests stay on the caller's thread: one pair per
// stored file, made as the caller looks in or at the end.
class SnapshotWriter
{
public:
    static constexpr std::chrono::milliseconds minimumSpacing{100};

    explicit SnapshotWriter(std::chrono::milliseconds spacing = minimumSpacing);
    ~SnapshotWriter();
    SnapshotWriter(const SnapshotWriter &) = delete;
    SnapshotWriter &operator=(const SnapshotWriter &) = delete;

    void write(CurrentTaskSnapshot snapshot);
    // Whether the widget's container could be written to when this writer was made: what each
    // job's line tells, without looking again for every job.
    bool containerAvailable() const { return m_containerAvailable; }
    // Asks for the reloads of the files stored since the last look, without waiting.
    void announceStored();
    // Waits until the newest snapshot given so far is stored and announced. Returns how many
    // writes failed since the last call.
    int finish();

private:
    using SteadyClock = std::chrono::steady_clock;
    void run();

    const std::chrono::milliseconds m_spacing;
    std::mutex m_mutex;
    std::condition_variable m_wake; // to the writing thread
    std::condition_variable m_idle; // to finish()
    std::optional<CurrentTaskSnapshot> m_pending; // the newest snapshot not yet taken
    bool m_writing = false;
    bool m_spacingOut = false; // waiting for the spacing to end, not for a snapshot
    bool m_finishing = false; // finish() waits: write at once, without spacing
    bool m_stopping = false;
    int m_stored = 0; // stored, reloads not yet asked for
    int m_failed = 0;
    SteadyClock::time_point m_lastWrite{};
    std::thread m_thread; // started by the first write
    bool m_containerAvailable = false;
};
