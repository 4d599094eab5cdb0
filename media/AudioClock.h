#pragma once

namespace Velora {

// The sound's position as a steady clock. A device reports what it has played in steps of its
// buffer's granularity (tens of milliseconds, unevenly), which is too coarse to time pictures
// by. Each reading updates an averaged offset from a monotonic wall clock instead, so the clock
// moves smoothly, follows a device whose rate differs a little from the wall clock, and starts
// over at a reading that jumps (a stall, a new stream). It never runs more than a little ahead of the
// last reading, so that it stands still with a device that has run dry. Times in milliseconds.
class AudioClock
{
public:
    // A reading further than this from the estimate starts the clock over.
    static constexpr double JumpMs = 100.0;
    // How much of each new reading's offset is taken in: about 16 readings to settle.
    static constexpr double Weight = 1.0 / 16.0;
    // Past the last reading by more than a few of the device's steps, the sound has stopped.
    static constexpr double MaxAheadMs = 60.0;

    void reset() { m_valid = false; }
    // The device had played playedMs of sound at wall time wallMs.
    void addReading(double wallMs, double playedMs);
    bool isValid() const { return m_valid; }
    // The sound's position at wallMs; meaningful once valid.
    double at(double wallMs) const;

private:
    bool m_valid = false;
    double m_offset = 0.0;
    double m_lastPlayed = 0.0;
};

} // namespace Velora
