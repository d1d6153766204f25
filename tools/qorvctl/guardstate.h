#pragma once
// The guard's rules over time, free of windows: a check failing within its
// grace or past it, and an output that follows its condition after an
// on-delay and an off-delay. Times are milliseconds of a steady clock.

#include <cstdint>

namespace qorvctl::guard {

// A check's outcome over its rounds.
class CheckState {
public:
    void Pass() noexcept { failing_ = false; }
    void Fail(int64_t now) noexcept
    {
        if (!failing_) since_ = now;
        failing_ = true;
    }
    bool Failing() const noexcept { return failing_; }
    // Failed for longer than the grace.
    bool PastGrace(int64_t now, int64_t graceMs) const noexcept { return failing_ && now - since_ > graceMs; }
    int64_t Since() const noexcept { return since_; }

private:
    bool failing_ = false;
    int64_t since_ = 0;
};

// A level that follows a condition: on once the condition has held for the
// on-delay, off once it has been gone for the off-delay. A condition that
// comes and goes within a delay leaves the level as it was.
class DelayedLevel {
public:
    // The level at `now` for the condition as it stands.
    bool Step(bool condition, int64_t now, int64_t onDelayMs, int64_t offDelayMs) noexcept
    {
        if (condition == level_) {
            changing_ = false;
            return level_;
        }
        if (!changing_) {
            changing_ = true;
            since_ = now;
        }
        if (now - since_ >= (condition ? onDelayMs : offDelayMs)) {
            level_ = condition;
            changing_ = false;
        }
        return level_;
    }
    bool Level() const noexcept { return level_; }

private:
    bool level_ = false;
    bool changing_ = false;
    int64_t since_ = 0;
};

} // namespace qorvctl::guard
