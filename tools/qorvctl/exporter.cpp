#include "exporter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include <qorv/srwlock.h>

namespace qorvctl {

Exporter::Exporter(Target target, std::chrono::milliseconds deadline, BoardCompanion* companion)
    : deadline_(deadline), target_(std::move(target)), companion_(companion), thread_([this] { BoardThread(); })
{
}

Exporter::~Exporter()
{
    {
        qorv::srw_exclusive hold(lock_);
        stop_ = true;
    }
    WakeAllConditionVariable(&wake_);
    WakeAllConditionVariable(&done_);
    if (thread_.joinable()) thread_.join();
}

void Exporter::Count(int result) { ++failures_[result]; }

FailureCounts Exporter::Failures() const
{
    qorv::srw_exclusive hold(lock_);
    return failures_;
}

uint64_t Exporter::Rounds() const
{
    qorv::srw_exclusive hold(lock_);
    return latest_ ? latest_->number : 0;
}

std::string Exporter::Failure() const
{
    qorv::srw_exclusive hold(lock_);
    if (!failed_) return {};
    return failure_.empty() ? "the board thread failed" : failure_;
}

void Exporter::OnFailure(std::function<void()> onFailure)
{
    qorv::srw_exclusive hold(lock_);
    onFailure_ = std::move(onFailure);
    if (failed_ && onFailure_) onFailure_();
}

void Exporter::ThrowInRound(uint64_t round)
{
    qorv::srw_exclusive hold(lock_);
    throwInRound_ = round;
}

std::string Exporter::Scrape(Clock::time_point started, std::chrono::milliseconds deadline)
{
    const auto until = started + std::min(deadline, deadline_);
    std::shared_ptr<const Round> round;
    FailureCounts failures;
    {
        qorv::srw_exclusive hold(lock_);
        // A call in progress is stuck once a scrape has waited for it in
        // vain, or once it has taken longer than a scrape may wait.
        const bool stuck = reading_ && (overdue_ || Clock::now() - roundStart_ >= deadline_);
        if (!stuck && !stop_) {
            // A round in progress reads the board now and serves this scrape
            // too; otherwise the board thread begins a new one.
            const uint64_t need = reading_ ? started_ : started_ + 1;
            wanted_ = std::max(wanted_, need);
            WakeConditionVariable(&wake_);
            auto ready = [&] { return latest_ && latest_->number >= need; };
            while (!stop_ && !ready()) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
                if (left <= 0) break;
                SleepConditionVariableSRW(&done_, &lock_, static_cast<DWORD>(left), 0);
            }
            if (ready()) round = latest_;
            else if (reading_ && started_ == need) overdue_ = true;
        } else if (stuck) {
            // The call in progress has outlasted a scrape's wait already:
            // answer now, and have a fresh round follow once it returns.
            wanted_ = std::max(wanted_, started_ + 1);
        }
        failures = failures_;
    }
    const Snapshot* board = round && round->up ? &round->snapshot : nullptr;
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::string text = FormatMetrics(board, failures, seconds);
    if (companion_) text += companion_->Metrics();
    return text;
}

void Exporter::BoardThread() noexcept
{
    // Nothing may leave the thread's procedure: the process would end with
    // nobody told why, and the service manager would not learn that the
    // service stopped.
    try {
        ReadRounds();
    } catch (const std::exception& e) {
        Fail(e.what());
    } catch (...) {
        Fail("an exception of unknown type");
    }
}

void Exporter::Fail(const char* why) noexcept
{
    {
        qorv::srw_exclusive hold(lock_);
        failed_ = true;
        try {
            failure_ = std::string("the board thread failed: ") + why;
        } catch (...) {
            // Failure() still says that it failed.
        }
        // No round follows: scrapes answer at once, as when stopping.
        stop_ = true;
        reading_ = false;
        if (onFailure_) {
            try {
                onFailure_();
            } catch (...) {
            }
        }
    }
    WakeAllConditionVariable(&done_);
}

// Waits until a scrape wants a round and begins it: answers its number, or 0
// once the exporter stops. The companion's turn comes when it asked for it,
// however many rounds scrapes want (the guard's reloads wait for no scrape),
// and it runs without the lock held.
uint64_t Exporter::BeginRound(Session& session, ULONGLONG& companionDue)
{
    for (;;) {
        {
            qorv::srw_exclusive hold(lock_);
            for (;;) {
                if (stop_) return 0;
                const ULONGLONG now = GetTickCount64();
                if (companion_ && now >= companionDue) break;
                if (wanted_ > started_) {
                    const uint64_t number = ++started_;
                    reading_ = true;
                    overdue_ = false;
                    roundStart_ = Clock::now();
                    if (throwInRound_ != 0 && number >= throwInRound_)
                        throw std::runtime_error("the fault asked for in round " + std::to_string(number));
                    return number;
                }
                const DWORD sleep = companion_ ? static_cast<DWORD>(companionDue - now) : INFINITE;
                SleepConditionVariableSRW(&wake_, &lock_, sleep, 0);
            }
        }
        const int64_t wait = companion_->Step(session);
        companionDue = GetTickCount64() + static_cast<ULONGLONG>(std::max<int64_t>(wait, 0));
    }
}

void Exporter::ReadRounds()
{
    Session session(std::move(target_));
    std::vector<int> failed;
    ULONGLONG companionDue = 0;  // when the companion runs next
    while (const uint64_t number = BeginRound(session, companionDue)) {
        auto round = std::make_shared<Round>();
        round->number = number;
        failed.clear();
        int opened = QORVSDK_OK;
        if (!session.IsOpen()) opened = session.Open();
        if (opened != QORVSDK_OK) {
            failed.push_back(opened);
        } else {
            round->snapshot = ReadSnapshot();
            failed = round->snapshot.failed;
            // The board was read only when every call went through. A call
            // can fail without a lost connection when the firmware itself is
            // gone (its class vanished): that board is not up.
            round->up = round->snapshot.result == QORVSDK_OK;
            // Whatever failed, the next round connects anew, as at start: the
            // library needs WmiInit again after a lost connection, and a
            // firmware that went away is then looked for again.
            if (!round->up) session.Close();
        }

        {
            qorv::srw_exclusive hold(lock_);
            for (const int result : failed) Count(result);
            latest_ = std::move(round);
            reading_ = false;
        }
        WakeAllConditionVariable(&done_);
    }
    if (companion_) companion_->Finish(session);
}

std::chrono::milliseconds ScrapeDeadline(const std::string& timeoutHeader, std::chrono::milliseconds configured)
{
    if (timeoutHeader.empty()) return configured;
    errno = 0;
    char* end = nullptr;
    const double seconds = std::strtod(timeoutHeader.c_str(), &end);
    if (errno != 0 || end == timeoutHeader.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0)
        return configured;
    const double allowed = std::min(seconds * 1000.0, static_cast<double>(configured.count()) + 1000.0);
    const double margin = std::min(allowed / 2.0, 250.0);
    const auto ms = std::chrono::milliseconds(static_cast<long long>(allowed - margin));
    return std::min(configured, std::max(ms, std::chrono::milliseconds(1)));
}

} // namespace qorvctl
