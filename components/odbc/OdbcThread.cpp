#include "OdbcThread.h"

#include "ComponentError.h"

#include <future>

using namespace Qt::StringLiterals;

OdbcThread::OdbcThread()
    : m_queue(std::make_shared<Queue>())
    , m_thread(&OdbcThread::Serve, m_queue)
{
}

OdbcThread::~OdbcThread()
{
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->stop = true;
    }
    m_queue->wake.notify_one();
    if (m_abandoned)
        m_thread.detach();
    else
        m_thread.join();
}

void OdbcThread::Serve(std::shared_ptr<Queue> queue)
{
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock lock(queue->mutex);
            queue->wake.wait(lock, [&queue] { return queue->stop || !queue->calls.empty(); });
            if (queue->calls.empty())
                return; // stopped, and nothing left to run
            call = std::move(queue->calls.front());
            queue->calls.pop_front();
        }
        call();
    }
}

void OdbcThread::Post(std::function<void()> call)
{
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->calls.push_back(std::move(call));
    }
    m_queue->wake.notify_one();
}

void OdbcThread::Run(const std::function<void()>& call, const Watchdog& watchdog)
{
    if (m_abandoned)
        throw ComponentError(u"A conexão com o servidor foi abandonada depois de um erro; abra o programa de novo."_s);
    // The promise lives in the call, so that an abandoned call can still set
    // it after this frame is gone.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> result = done->get_future();
    Post([call, done] {
        try {
            call();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        try {
            if (watchdog)
                watchdog();
        } catch (...) {
            m_abandoned = true;
            throw;
        }
    }
    result.get();
}
