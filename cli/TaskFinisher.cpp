#include "TaskFinisher.h"

#include <utility>

TaskFinisher::~TaskFinisher() {
    Wait();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void TaskFinisher::Hand(std::function<void()> work) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&]() { return !m_work; });
    m_work = std::move(work);
    if (!m_thread.joinable()) {
        m_thread = std::thread([this]() { Run(); });
    }
    hold.unlock();
    m_changed.notify_all();
}

void TaskFinisher::Wait() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&]() { return !m_work; });
}

// The work stays in m_work while it runs: Hand and Wait see it as under way until it has ended.
void TaskFinisher::Run() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [&]() { return m_quit || static_cast<bool>(m_work); });
        if (!m_work) {
            return;  // m_quit, nothing left
        }
        std::function<void()> work = m_work;
        hold.unlock();
        work();
        hold.lock();
        m_work = nullptr;
        m_changed.notify_all();
    }
}
