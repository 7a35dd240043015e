// The run's finisher: one thread that ends each converted task (its flush, its after-steps, its
// done line and its record) while the main thread reads and splits the next. Tasks are handed
// over one at a time, so they end in the order they were converted.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TaskFinisher {
public:
    TaskFinisher() = default;
    ~TaskFinisher();  // waits for the work handed over, then ends the thread
    TaskFinisher(const TaskFinisher&) = delete;
    TaskFinisher& operator=(const TaskFinisher&) = delete;

    // Waits until the work handed over before has ended, then hands over `work` and returns.
    void Hand(std::function<void()> work);

    // Returns once the work handed over has ended: none is under way.
    void Wait();

private:
    void Run();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::function<void()> m_work;  // handed over and not yet ended; empty: none
    bool m_quit = false;
    std::thread m_thread;  // started with the first work
};
