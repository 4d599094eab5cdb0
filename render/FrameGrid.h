#pragma once

#include <cstdint>

namespace Velora {

// The movie's constant frame rate (the clip's rate: for a variable rate its nominal one, the
// rate of its fast parts), on which the pictures of a source are placed by their presentation
// times: each picture goes to the slot nearest its time, or, when that is taken already, to the
// next one while that is at most one slot later (uneven time stamps, a burst faster than the
// rate); only a picture that would come later still is dropped. The slots a picture skips repeat
// the one before it. Picture and sound then stay within a frame of each other, whatever the
// source's timing (variable rate, a damaged picture left out, a short last frame), and no picture
// of a source that keeps to the rate is lost. Times in 100-ns units.
class FrameGrid
{
public:
    // origin: the source time of slot 0 (the range's start).
    FrameGrid(double framesPerSecond, double origin);

    // The slot nearest a picture at the time (slots before the origin count as 0).
    int slotOf(double time) const;
    // The slot the picture goes to, the slot nearest it limited to last: the first free slot
    // from there; -1 when that is more than a slot later than the picture, or past last (it is
    // dropped).
    int placeOf(double time, int last) const;
    // The first slot not filled yet.
    int next() const { return m_next; }
    void fill(int slot) { m_next = slot + 1; }
    // The movie time of a slot and one slot's length.
    int64_t timeOf(int slot) const;
    int64_t slotDuration() const;
    // The slots a picture covers until its end time: the slot the end falls nearest.
    int slotsUntil(double endTime) const;

    // What became of the source's pictures: the slots filled by repeating the picture before,
    // and the pictures dropped.
    void countRepeat() { ++m_repeated; }
    void countDrop() { ++m_dropped; }
    int repeated() const { return m_repeated; }
    int dropped() const { return m_dropped; }

private:
    double m_rate;
    double m_origin;
    int m_next = 0;
    int m_repeated = 0;
    int m_dropped = 0;
};

} // namespace Velora
