/*
 * Brackets a pass with two GPU timestamps and folds their difference into running figures one
 * frame later. begin() first collects the previous pair, then stamps the start; end() stamps the
 * finish and marks the pair pending. The last pass therefore enters the figures only after another
 * begin() or an explicit collect().
 */
#include "gpu/PassTimer.h"

#include <QDebug>
#include <QOpenGLTimerQuery>

#include <algorithm>

namespace Velora {

Q_LOGGING_CATEGORY(gpuTiming, "velora.gpu.timing", QtInfoMsg)

PassTimer::PassTimer(QString name) : m_name(std::move(name)) {}

PassTimer::~PassTimer() = default;

void PassTimer::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

void PassTimer::begin()
{
    if (!m_enabled)
        return;
    if (!m_start) {
        m_start.reset(new QOpenGLTimerQuery());
        m_end.reset(new QOpenGLTimerQuery());
        if (!m_start->create() || !m_end->create()) {
            qWarning() << "No GL timer query: pass" << m_name << "is not timed";
            m_start.reset();
            m_end.reset();
            m_enabled = false;
            return;
        }
    }
    // One pair of queries a pass: the previous frame's result must be read before they are reused.
    collect();
    m_start->recordTimestamp();
    m_running = true;
}

void PassTimer::end()
{
    // Tests the running flag and not m_enabled, so a pass already begun still gets its end stamp
    // if timing is switched off midway.
    if (!m_running)
        return;
    m_end->recordTimestamp();
    m_running = false;
    m_pending = true;
}

void PassTimer::collect()
{
    if (!m_pending)
        return;
    // Cleared first, so one pair of results is never counted twice.
    m_pending = false;
    const GLuint64 start = m_start->waitForResult();
    const GLuint64 end = m_end->waitForResult();
    // Timestamps are unsigned nanoseconds: 2,500,000 apart gives 2.5 ms. The comparison keeps a
    // reversed pair from wrapping to a huge value.
    m_last = end > start ? double(end - start) / 1e6 : 0.0;
    m_total += m_last;
    m_peak = std::max(m_peak, m_last);
    ++m_count;
}

void PassTimer::report() const
{
    qCDebug(gpuTiming).noquote() << QStringLiteral(
                                        "GPU pass %1: last %2 ms, average %3 ms, peak %4 ms, %5 frames")
                                        .arg(m_name)
                                        .arg(m_last, 0, 'f', 3)
                                        .arg(average(), 0, 'f', 3)
                                        .arg(m_peak, 0, 'f', 3)
                                        .arg(m_count);
}

} // namespace Velora
