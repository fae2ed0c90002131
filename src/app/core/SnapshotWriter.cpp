#include "core/SnapshotWriter.h"

#include "shared/SharedTaskStore.h"

SnapshotWriter::SnapshotWriter()
    : m_containerAvailable(SharedTaskStore::canAccessAppGroup())
{
}

SnapshotWriter::~SnapshotWriter()
{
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
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(snapshot));
        if (!m_thread.joinable())
            m_thread = std::thread(&SnapshotWriter::run, this);
    }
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
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_writing; });
        failed = std::exchange(m_failed, 0);
    }
    announceStored();
    return failed;
}

void SnapshotWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping, and nothing left
        const CurrentTaskSnapshot snapshot = std::move(m_queue.front());
        m_queue.pop_front();
        m_writing = true;
        lock.unlock();
        const bool stored = SharedTaskStore::store(snapshot);
        lock.lock();
        m_writing = false;
        ++(stored ? m_stored : m_failed);
        if (m_queue.empty())
            m_idle.notify_all();
    }
}
