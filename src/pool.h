// A small pool of worker threads for the task commands. Work is fire-and-forget: nothing waits
// for a task and nothing cancels it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvan {

class PoolTareas {
public:
    explicit PoolTareas(unsigned hilos = 0);
    ~PoolTareas();
    PoolTareas(const PoolTareas&) = delete;
    PoolTareas& operator=(const PoolTareas&) = delete;

    void lanzar(std::function<void()> tarea);

private:
    void trabajar(std::stop_token st);
    std::mutex m_;
    std::condition_variable_any cv_;
    std::deque<std::function<void()>> cola_;
    std::vector<std::jthread> hilos_;
};

}  // namespace corvan
