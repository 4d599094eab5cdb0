#pragma once

#include <QLoggingCategory>
#include <QString>

#include <memory>

class QOpenGLTimerQuery;

namespace Velora {

// Pass timing is off unless this category's debug level is on
// (QT_LOGGING_RULES="velora.gpu.timing.debug=true"); the figures are logged at that level.
Q_DECLARE_LOGGING_CATEGORY(gpuTiming)

// The GPU time of one named pass, measured with two GL timestamp queries, at its start and at
// its end: the last frame's, the average and the peak, in milliseconds. (Elapsed-time queries
// read nonsense on llvmpipe around passes that only copy, such as an upload.) A disabled timer
// makes no GL call, so a pass that nobody times costs nothing. A result is read when the pass
// begins again or on collect(), by which time the GPU has long finished it. Use it with the
// context current.
class PassTimer
{
public:
    explicit PassTimer(QString name);
    ~PassTimer();
    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;

    const QString& name() const { return m_name; }

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    void begin();
    void end();
    // Waits for the result of the pass last timed, if it is still pending.
    void collect();

    int count() const { return m_count; }
    double last() const { return m_last; }
    double average() const { return m_count ? m_total / m_count : 0.0; }
    double peak() const { return m_peak; }

    // One debug line of gpuTiming: name, last, average, peak and the number of frames.
    void report() const;

private:
    QString m_name;
    std::unique_ptr<QOpenGLTimerQuery> m_start;
    std::unique_ptr<QOpenGLTimerQuery> m_end;
    bool m_enabled = false;
    bool m_running = false;
    bool m_pending = false;
    int m_count = 0;
    double m_last = 0.0;
    double m_total = 0.0;
    double m_peak = 0.0;
};

} // namespace Velora
