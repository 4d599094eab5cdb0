#pragma once

#include <cstdint>

namespace Velora {

class SequenceItem;

// The part of a movie's source that an export keeps, in 100-ns units, and what becomes of each
// video or audio sample by its time: both movie loops cut the range the same way.
class ExportRange
{
public:
    enum class Cut
    {
        Drop,
        Keep,
        // Straddles the start: the part after it goes to the movie.
        Tail,
        // At or past the end: the stream's segment ends here.
        End,
    };

    // The Media Foundation loop: times straight from the frame numbers. On both loops video is
    // cut at the end only when the range stops before the clip's last frame: where the pictures
    // do not keep to the clip's rate, the last one can lie past the time its count gives.
    static ExportRange forMediaFoundation(const SequenceItem& item);
    // The FFmpeg loop: times rounded to whole 100-ns units, and a sound sample that reaches past
    // both ends ends the stream rather than being kept.
    static ExportRange forLibAV(const SequenceItem& item);

    // Video time stamps are rounded: a frame belongs to the range by its nearest frame time.
    Cut video(double time) const;
    Cut audio(double time, int64_t duration) const;
    // The part of a sound sample after the start.
    int64_t tail(double time, int64_t duration) const { return int64_t(int32_t(time + duration - m_start)); }

    double start() const { return m_start; }
    double end() const { return m_end; }
    // One video frame's nominal duration.
    int64_t frameDuration() const { return int64_t(2.0 * m_halfFrame); }

private:
    ExportRange(double start, double end, double halfFrame, bool cutVideoAtEnd, bool soundEndsFirst);

    double m_start;
    double m_end;
    double m_halfFrame;
    bool m_cutVideoAtEnd;
    bool m_soundEndsFirst;
};

} // namespace Velora
