#pragma once
// A page whose probe answer the test chooses, and which counts the calls the
// main window makes on it.

#include <vector>

#include "page/page.h"

class ProbePage : public Cpage {
public:
    ProbePage(session::FirmwareSession& session, int index, int answer, std::vector<int>* reconnected = nullptr)
        : Cpage(session), index_(index), answer_(answer), log_(reconnected)
    {
    }
    int PageProbe(int index) override
    {
        probedWith = index;
        return answer_;
    }
    void Reconnected() override
    {
        if (log_) log_->push_back(index_);
    }
    void LoadSettings() override { ++loads; }
    void SaveSettings() override { ++saves; }

    int probedWith = -1;
    int loads = 0;
    int saves = 0;

private:
    int index_;
    int answer_;
    std::vector<int>* log_;
};
