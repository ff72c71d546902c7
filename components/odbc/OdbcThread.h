#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// When the server last answered: the driver thread beats on every answer it
// reads (a result, a row, a piece of a value); the waiting caller reads it.
class Heartbeat
{
public:
    Heartbeat() { Beat(); }
    void Beat() { m_last.store(Now(), std::memory_order_relaxed); }
    std::chrono::milliseconds Silence() const
    {
        return std::chrono::milliseconds(Now() - m_last.load(std::memory_order_relaxed));
    }

private:
    static qint64 Now()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    std::atomic<qint64> m_last{0};
};

// The one thread that calls the ODBC driver for a connection. A driver that
// waits on a silent server (a link that died without a reset) may not return
// for a long time, whatever its own timeouts say: the caller waits here
// instead, and gives up when the watchdog says so. The thread is then
// abandoned: it finishes the call it is in and whatever was queued after it
// (closing the connection), and ends on its own.
class OdbcThread
{
public:
    // Asked every tenth of a second while a call runs: an exception it throws
    // gives up the wait, abandons the thread and reaches the caller.
    using Watchdog = std::function<void()>;

    OdbcThread();
    // Joins the thread, after it has run what was queued; an abandoned one
    // is left to end on its own.
    ~OdbcThread();
    OdbcThread(const OdbcThread&) = delete;
    OdbcThread& operator=(const OdbcThread&) = delete;

    // Runs `call` on the thread and waits for it; its exception is rethrown
    // here, and so is the watchdog's. An abandoned call outlives this frame:
    // `call` must own what it uses (capture by value, results through a
    // shared_ptr). Throws ComponentError when the thread was abandoned before.
    void Run(const std::function<void()>& call, const Watchdog& watchdog);

    // Queues `call` without waiting (closing the connection).
    void Post(std::function<void()> call);

    bool IsAbandoned() const { return m_abandoned; }
    // Leaves the thread to end on its own once its queue is done: its
    // destructor then waits for nothing.
    void Abandon() { m_abandoned = true; }

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> calls;
        bool stop = false;
    };
    static void Serve(std::shared_ptr<Queue> queue);

    std::shared_ptr<Queue> m_queue;
    std::thread m_thread;
    bool m_abandoned = false;
};
