// Work handed from any thread to the window's thread, run there in the order it was handed over:
// a call's progress events always reach the page before the call's answer.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace corvan::shell {

class ColaPrincipal {
public:
    void encolar(std::function<void()> trabajo);

private:
    static int drenar(void* yo);
    std::mutex m_;
    std::deque<std::function<void()>> cola_;
    bool programada_ = false;
};

}  // namespace corvan::shell
