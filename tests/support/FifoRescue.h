#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

// Opens `fifo` for reading once `deadline` has passed, which frees a writer
// blocked in open(); the test then fails instead of hanging.
class FifoRescue
{
public:
    FifoRescue(std::string fifo, std::chrono::seconds deadline)
        : m_thread([this, fifo = std::move(fifo), deadline] {
              std::unique_lock lock(m_mutex);
              if (m_cv.wait_for(lock, deadline, [this] { return m_done; }))
                  return;
              m_rescued = true;
              m_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
          })
    {
    }
    ~FifoRescue() { Finish(); }
    // True when the writer had to be freed.
    bool Finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        if (m_reader >= 0)
            ::close(m_reader);
        m_reader = -1;
        return m_rescued;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    bool m_rescued = false;
    int m_reader = -1;
    std::thread m_thread;
};


} // namespace testsupport
