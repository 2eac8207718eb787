#pragma once

#include <pictures/DecodeQueue.h>

#include <atomic>
#include <future>
#include <latch>
#include <vector>

namespace TestSupport {

// Every decode worker (Pictures::DecodeQueue) busy with work that waits for the test to let it go,
// so that the decodes asked for after wait in the queue, where a test can count them; the workers
// are let go one by one, or all when this goes.
class HeldDecodeWorkers {
public:
    HeldDecodeWorkers()
        : m_gates(size_t(Pictures::DecodeQueue::workerCount()))
    {
        std::latch holding(Pictures::DecodeQueue::workerCount());
        for (auto& gate : m_gates) {
            Pictures::DecodeQueue::add(Pictures::DecodeQueue::Urgency::Shown, [&holding, wait = gate.get_future().share()](std::atomic<bool> const&) {
                holding.count_down();
                wait.wait();
            });
        }
        holding.wait();
    }
    ~HeldDecodeWorkers() { releaseAll(); }
    HeldDecodeWorkers(HeldDecodeWorkers const&) = delete;
    HeldDecodeWorkers& operator=(HeldDecodeWorkers const&) = delete;

    void releaseOne()
    {
        if (m_released < m_gates.size())
            m_gates[m_released++].set_value();
    }
    void releaseAll()
    {
        while (m_released < m_gates.size())
            releaseOne();
    }

private:
    std::vector<std::promise<void>> m_gates;
    size_t m_released { 0 };
};

}
