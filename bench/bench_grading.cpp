// bench_grading [frames] [1080|2160]: milliseconds per frame of each GPU stage of an export
// (upload, YUY2 to RGB, grade with the stock LUT and grain, RGB to YUY2, read-back) at 1920 x
// 1080 and 3840 x 2160, as the minimum and median of the frames (100 by default), and the
// whole chain as it runs without a wait between stages. Run it under an X server.
#include "tests/gpu/GlHarness.h"

#include <QGuiApplication>
#include <QOpenGLFunctions_4_0_Core>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

using namespace Velora;
using namespace Velora::Test;

namespace {

using Clock = std::chrono::steady_clock;

struct Figures
{
    double minimum;
    double median;
    double cpu; // median processor time of all threads, ms
};

Figures figures(std::vector<double> samples, std::vector<double> cpu)
{
    std::sort(samples.begin(), samples.end());
    std::sort(cpu.begin(), cpu.end());
    return {samples.front(), samples[samples.size() / 2], cpu[cpu.size() / 2]};
}

// Processor time of the whole process (llvmpipe's threads included), ms.
double cpuMilliseconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A frame with detail everywhere, so that no stage meets a flat picture.
QByteArray yuy2Frame(int width, int height)
{
    QByteArray frame(width * height * 2, Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        uchar* row = reinterpret_cast<uchar*>(frame.data()) + size_t(y) * width * 2;
        for (int x = 0; x < width; x += 2) {
            row[x * 2 + 0] = uchar(16 + (x * 219 / width + y) % 220);
            row[x * 2 + 1] = uchar(16 + (y * 224 / height) % 225);
            row[x * 2 + 2] = uchar(16 + ((x + 1) * 219 / width + y) % 220);
            row[x * 2 + 3] = uchar(240 - (x * 224 / width) % 225);
        }
    }
    return frame;
}

double milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void dropDebugMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        QTextStream(stderr) << message << "\n";
}

class Bench
{
public:
    Bench(GlHarness& gl, int frames) : m_gl(gl), m_frames(frames), m_out(stdout) {}

    void run(int width, int height)
    {
        m_out << "\n"
              << width << " x " << height << ", " << m_frames
              << " frames (ms per frame, min / median; cpu: median processor time of all threads)\n";
        ClipSettings settings;
        settings.setGrainScaleName(QStringLiteral("Super 35"));
        if (!m_gl.setUp(settings, width, height)) {
            m_out << "  set-up failed\n";
            return;
        }
        m_gl.processor()->setGrainAnimated(true);
        const QByteArray frame = yuy2Frame(width, height);
        QOpenGLFunctions_4_0_Core* gl = m_gl.gl();
        const std::vector<std::pair<const char*, std::function<void()>>> stages = {
            {"upload", [&] { m_gl.uploadYUY2(frame); }},   {"YUY2 to RGB", [&] { m_gl.convertToRGB(); }},
            {"grade (LUT, grain)", [&] { m_gl.grade(); }}, {"RGB to YUY2", [&] { m_gl.convertToYUY2(); }},
            {"read-back", [&] { m_gl.readYUY2(); }},
        };
        std::vector<std::vector<double>> times(stages.size()), cpu(stages.size());
        std::vector<double> sums, cpuSums;
        for (int i = -3; i < m_frames; ++i) {
            double sum = 0, cpuSum = 0;
            for (size_t s = 0; s < stages.size(); ++s) {
                const Clock::time_point start = Clock::now();
                const double cpuStart = cpuMilliseconds();
                stages[s].second();
                gl->glFinish();
                const double t = milliseconds(start, Clock::now());
                const double c = cpuMilliseconds() - cpuStart;
                sum += t;
                cpuSum += c;
                if (i >= 0) {
                    times[s].push_back(t);
                    cpu[s].push_back(c);
                }
            }
            if (i >= 0) {
                sums.push_back(sum);
                cpuSums.push_back(cpuSum);
            }
        }
        for (size_t s = 0; s < stages.size(); ++s)
            print(stages[s].first, figures(times[s], cpu[s]));
        print("sum of the stages", figures(sums, cpuSums));
        const Figures chain = timeFrames([&] { m_gl.processFrame(frame); });
        print("whole chain, no waits", chain);
        m_out << QStringLiteral("  %1 frames/s (median of the whole chain)\n")
                     .arg(1000.0 / chain.median, 0, 'f', 1);

        // What the preview adds: the 512 x 256 histogram pass and its read-back.
        if (m_gl.setUp(settings, width, height, 0, 0, Stretch, true)) {
            m_gl.processor()->setGrainAnimated(true);
            m_gl.uploadYUY2(frame);
            m_gl.convertToRGB();
            print("grade with histogram", timeFrames([&] {
                      m_gl.grade();
                      gl->glFinish();
                  }));
        }
        // The small gauges blur the frame twice before the grade.
        settings.setGrainScaleName(QStringLiteral("Super 16"));
        if (m_gl.setUp(settings, width, height)) {
            m_gl.processor()->setGrainAnimated(true);
            m_gl.uploadYUY2(frame);
            m_gl.convertToRGB();
            print("grade with blur (Super 16)", timeFrames([&] {
                      m_gl.grade();
                      gl->glFinish();
                  }));
        }
    }

private:
    Figures timeFrames(const std::function<void()>& work)
    {
        std::vector<double> samples, cpu;
        for (int i = -3; i < m_frames; ++i) {
            const Clock::time_point start = Clock::now();
            const double cpuStart = cpuMilliseconds();
            work();
            if (i >= 0) {
                samples.push_back(milliseconds(start, Clock::now()));
                cpu.push_back(cpuMilliseconds() - cpuStart);
            }
        }
        return figures(samples, cpu);
    }

    void print(const char* name, const Figures& f)
    {
        m_out << QStringLiteral("  %1 %2 / %3   (cpu %4)\n")
                     .arg(QLatin1String(name), -28)
                     .arg(f.minimum, 7, 'f', 2)
                     .arg(f.median, 7, 'f', 2)
                     .arg(f.cpu, 7, 'f', 1);
        m_out.flush();
    }

    GlHarness& m_gl;
    int m_frames;
    QTextStream m_out;
};

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(dropDebugMessages);
    QGuiApplication app(argc, argv);
    const int frames = std::max(1, app.arguments().value(1, QStringLiteral("100")).toInt());
    QTemporaryDir scratch;
    if (!GlHarness::ensureDataRoot(&scratch)) {
        QTextStream(stderr) << "no data root\n";
        return 1;
    }
    GlHarness gl;
    if (!gl.isValid()) {
        QTextStream(stderr) << "no OpenGL 4.0 core context\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "renderer: " << reinterpret_cast<const char*>(gl.gl()->glGetString(GL_RENDERER)) << "\n";
    out << "cores: " << QThread::idealThreadCount() << ", LP_NUM_THREADS: "
        << (qEnvironmentVariableIsSet("LP_NUM_THREADS") ? qEnvironmentVariable("LP_NUM_THREADS")
                                                        : QStringLiteral("unset"))
        << "\n";
    out.flush();
    Bench bench(gl, frames);
    const QString only = app.arguments().value(2);
    if (only != QLatin1String("2160"))
        bench.run(1920, 1080);
    if (only != QLatin1String("1080"))
        bench.run(3840, 2160);
    return 0;
}
