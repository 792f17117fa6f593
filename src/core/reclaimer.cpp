/*
 * Frees batches of Json values on one background thread, in the order they are handed over.
 * dispose moves a batch onto a queue under the mutex and wakes run, which takes one batch at a
 * time and destroys it with the mutex released, so callers are not held up by the frees. wait_idle
 * sleeps until the queue is empty and no batch is in hand.
 */
#include "core/reclaimer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace reclaimer {

namespace {

class Worker {
public:
    // At program exit: everything still queued is destroyed before the thread ends.
    ~Worker() {
        {
            // Set under the mutex, so the worker cannot miss it between testing its condition and
            // going to sleep.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    void dispose(std::vector<Json>&& values) {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(values));
            // Tested under the mutex, so two first callers cannot both start a thread.
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_one();
    }

    void wait_idle() {
        std::unique_lock lock(m_mutex);
        // An empty queue is not enough: the batch being destroyed has already left it, and m_busy
        // stands for that one.
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }

    double busy_seconds() {
        std::lock_guard lock(m_mutex);
        return m_busy_seconds;
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Woken with nothing queued means stopping. While batches remain the loop goes on,
            // even after m_stopping is set.
            if (m_queue.empty())
                return;
            std::vector<Json> batch = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            lock.unlock();
            const auto start = std::chrono::steady_clock::now();
            destroy(batch);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            lock.lock();
            m_busy = false;
            m_busy_seconds += took.count();
            if (m_queue.empty())
                m_idle.notify_all();
        }
    }

    static void destroy(std::vector<Json>& batch) {
        // An object's map is cleared first: the tree's own destruction of an
        // object moves every value onto a stack it allocates, which a record
        // of plain values does not need.
        for (Json& value : batch)
            if (value.is_object())
                value.get_ref<Json::object_t&>().clear();
        std::vector<Json>().swap(batch);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::vector<Json>> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    double m_busy_seconds = 0;
    std::thread m_thread;
};

Worker& worker() {
    static Worker instance;
    return instance;
}

} // namespace

void dispose(std::vector<Json>&& values) {
    // An empty batch does not start the thread.
    if (values.empty())
        return;
    worker().dispose(std::move(values));
}

void wait_idle() {
    worker().wait_idle();
}

double busy_seconds() {
    return worker().busy_seconds();
}

} // namespace reclaimer
