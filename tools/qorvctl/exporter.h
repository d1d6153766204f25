#pragma once
// The exporter's board side: one thread owns the library's connection and
// makes every firmware call, because QorvSDK.dll takes no lock and holds one
// connection per process. A scrape asks that thread for a fresh reading and
// waits for it at most a deadline; a firmware that stops answering costs a
// scrape its deadline once, and later scrapes answer at once with qorv_up 0
// until the stuck call returns. Scrapes that arrive together share one
// reading, so no number of scrapes piles up calls on a slow board.
//
// A reading counts only when every call of it went through: any failed call
// makes the round's answer qorv_up 0, and the next round connects anew. If
// the board thread itself fails (an exception), the exporter is dead: scrapes
// answer qorv_up 0 at once, and whoever serves it is told, so that it stops
// instead of serving as if alive.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "board.h"
#include "metrics.h"

namespace qorvctl {

// Work that shares the board thread and its connection with the scrapes,
// between rounds: the guard, when it runs in the same process.
class BoardCompanion {
public:
    virtual ~BoardCompanion() = default;
    // On the board thread, without the exporter's lock; throws nothing.
    // Answers the milliseconds until it runs again: then it runs before any
    // further round, so scrapes never starve it.
    virtual int64_t Step(Session& session) noexcept = 0;
    // Once, on the board thread, as it stops.
    virtual void Finish(Session& session) = 0;
    // Series of its own, appended to every scrape's exposition.
    virtual std::string Metrics() const = 0;
};

class Exporter {
public:
    using Clock = std::chrono::steady_clock;

    // Starts the board thread, which connects and reads the board at once.
    // `deadline` is the longest a scrape waits for the board. A companion,
    // which outlives the exporter, runs on the board thread between rounds.
    Exporter(Target target, std::chrono::milliseconds deadline, BoardCompanion* companion = nullptr);
    // Stops the board thread and closes the connection; waits for a call in
    // progress to return.
    ~Exporter();
    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    // One scrape's exposition, timed from `started`. The wait for the board
    // ends at the exporter's deadline or at `deadline`, whichever is sooner.
    std::string Scrape(Clock::time_point started, std::chrono::milliseconds deadline);
    std::string Scrape() { return Scrape(Clock::now(), deadline_); }

    std::chrono::milliseconds deadline() const noexcept { return deadline_; }

    // The counters as they stand (for tests and the benchmark).
    FailureCounts Failures() const;
    // Rounds the board thread has read so far.
    uint64_t Rounds() const;

    // Why the board thread ended by itself; empty while it runs.
    std::string Failure() const;
    // `onFailure` runs once the board thread has failed, on that thread, or
    // at once when it has already, with the exporter's lock held: it must
    // neither wait for anything nor call the exporter. An empty function
    // cancels it: whoever set it cancels it before it goes away.
    void OnFailure(std::function<void()> onFailure);

    // For the tests of what follows a failure: the board thread throws as it
    // begins round `round` (round 1 reads the board at start, round 2 is the
    // first a scrape asks for).
    void ThrowInRound(uint64_t round);

private:
    struct Round {
        uint64_t number = 0;
        bool up = false;
        Snapshot snapshot;
    };

    void BoardThread() noexcept;
    void ReadRounds();
    uint64_t BeginRound(Session& session, ULONGLONG& companionDue);
    void Fail(const char* why) noexcept;
    void Count(int result);  // with lock_ held

    const std::chrono::milliseconds deadline_;
    Target target_;

    // The platform's own lock and condition variables: a scrape hands over
    // to the board thread and back in a few microseconds with them.
    mutable SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE wake_ = CONDITION_VARIABLE_INIT;  // the board thread: a reading is wanted, or stop
    CONDITION_VARIABLE done_ = CONDITION_VARIABLE_INIT;  // scrapes: a reading is ready
    bool stop_ = false;
    // The latest round a scrape asked for. The first round, which connects,
    // begins at once: a slow connection is then a round in progress, which
    // scrapes see like any call in progress.
    uint64_t wanted_ = 1;
    uint64_t started_ = 0;         // the latest round the board thread began
    bool reading_ = false;
    bool overdue_ = false;  // a scrape gave up waiting for the round in progress
    Clock::time_point roundStart_;
    std::shared_ptr<const Round> latest_;
    FailureCounts failures_;
    bool failed_ = false;  // the board thread ended by an exception
    std::string failure_;  // why
    std::function<void()> onFailure_;
    uint64_t throwInRound_ = 0;  // tests only; 0: never
    BoardCompanion* const companion_;

    std::thread thread_;  // last: starts once everything above exists
};

// Seconds a Prometheus server allows a scrape (its
// X-Prometheus-Scrape-Timeout-Seconds header), as the deadline of the wait
// for the board: the header's time less a margin for the answer's way back,
// never more than `configured`. `configured` when the header is missing or
// unreadable.
std::chrono::milliseconds ScrapeDeadline(const std::string& timeoutHeader, std::chrono::milliseconds configured);

} // namespace qorvctl
