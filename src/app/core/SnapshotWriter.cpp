/*
 * One background thread, guarded by a single mutex, stores the snapshots. write() leaves the
 * newest in m_pending, run() takes it once the spacing since the previous store has passed and
 * stores it with the lock released, and finish() waits on m_idle until the thread has drained.
 */
#include "core/SnapshotWriter.h"

#include "shared/SharedTaskStore.h"

SnapshotWriter::SnapshotWriter(std::chrono::milliseconds spacing)
    : m_spacing(spacing)
    , m_containerAvailable(SharedTaskStore::canAccessAppGroup())
{
}

SnapshotWriter::~SnapshotWriter()
{
    // Draining first lets the last snapshot's reloads be asked for on the caller's thread before
    // the writing thread stops.
    finish();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void SnapshotWriter::write(CurrentTaskSnapshot snapshot)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        // A thread sitting out the spacing takes the newest snapshot when it ends: waking it for
        // each one would only take the processor from the caller.
        wake = !m_pending && !m_spacingOut;
        m_pending = std::move(snapshot);
        // A writer that is never given a snapshot never starts a thread, so the destructor's join
        // is skipped.
        if (!m_thread.joinable())
            m_thread = std::thread(&SnapshotWriter::run, this);
    }
    if (wake)
        m_wake.notify_one();
}

void SnapshotWriter::announceStored()
{
    int stored = 0;
    {
        std::lock_guard lock(m_mutex);
        stored = std::exchange(m_stored, 0);
    }
    for (int i = 0; i < stored; ++i)
        SharedTaskStore::announce();
}

int SnapshotWriter::finish()
{
    int failed = 0;
    {
        std::unique_lock lock(m_mutex);
        // Ends the writing thread's spacing wait at once, so the pending snapshot is stored
        // without delay.
        m_finishing = true;
        m_wake.notify_one();
        m_idle.wait(lock, [this] { return !m_pending && !m_writing; });
        m_finishing = false;
        failed = std::exchange(m_failed, 0);
    }
    announceStored();
    return failed;
}

void SnapshotWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_pending; });
        if (!m_pending)
            return; // stopping, and nothing left
        // Newer snapshots given meanwhile replace this one; finish() cuts the wait short.
        const auto due = m_lastWrite + m_spacing;
        m_spacingOut = true;
        m_wake.wait_until(lock, due, [this] { return m_finishing || m_stopping; });
        m_spacingOut = false;
        CurrentTaskSnapshot snapshot = std::move(*m_pending);
        m_pending.reset();
        m_writing = true;
        // Unlocked while storing, so write() can replace m_pending meanwhile without waiting for
        // the file.
        lock.unlock();
        const bool stored = SharedTaskStore::store(snapshot);
        lock.lock();
        m_writing = false;
        m_lastWrite = SteadyClock::now();
        ++(stored ? m_stored : m_failed);
        if (!m_pending)
            m_idle.notify_all();
    }
}
