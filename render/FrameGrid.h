#pragma once

#include <cstdint>

namespace Velora {

// The movie's constant frame rate, on which the pictures of a source are placed by their
// presentation times, as a transcoder does: each picture goes to the slot nearest its time, a
// picture whose slot is taken already is dropped, and the slots a picture skips repeat the one
// before it. Picture and sound then stay within a frame of each other, whatever the source's
// timing (variable rate, a damaged picture left out, a short last frame). Times in 100-ns units.
class FrameGrid
{
public:
    // origin: the source time of slot 0 (the range's start).
    FrameGrid(double framesPerSecond, double origin);

    // The slot a picture at the time goes to (slots before the origin count as 0).
    int slotOf(double time) const;
    // The first slot not filled yet.
    int next() const { return m_next; }
    bool taken(int slot) const { return slot < m_next; }
    void fill(int slot) { m_next = slot + 1; }
    // The movie time of a slot and one slot's length.
    int64_t timeOf(int slot) const;
    int64_t slotDuration() const;
    // The slots a picture covers until its end time: the slot the end falls nearest.
    int slotsUntil(double endTime) const;

private:
    double m_rate;
    double m_origin;
    int m_next = 0;
};

} // namespace Velora
