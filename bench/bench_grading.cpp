// bench_grading [frames] [1080|2160] [export]: milliseconds per frame of each pass of the product's GPU
// frame pipeline on a photograph at 1920 x 1080 and 3840 x 2160, as the minimum and median of
// the frames (100 by default): the pass's own GPU time from its timer query, the wall clock with
// a wait after the pass, and the processor time of every thread. First the exact chain (upload,
// YUY2 to RGB, grade with the stock LUT and grain, RGB to YUY2, read-back), and all of it without
// a wait between passes; then the passes an export runs, set up as the export sets them up (a
// movie with the stock LUT alone, with the default look and with a full look, a sequence with the
// LUT alone, each after the time of its set-up and first frame), the grade
// with the preview's histogram, the grade of the RGB picture with the stock LUT alone, with a
// full look, and with the blur; with "export", only the passes the exports run. Run it under an X
// server.
#include "bench/BenchLooks.h"
#include "gpu/FramePipeline.h"
#include "gpu/OffscreenContext.h"
#include "records/ClipSettings.h"
#include "tools/DataRootGenerator.h"

#include <QGuiApplication>
#include <QOpenGLFunctions_4_0_Core>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace Velora;

namespace {

using Clock = std::chrono::steady_clock;

const char Photograph[] = "/usr/share/backgrounds/mate/nature/TwoWings.jpg";

struct Figures
{
    double minimum;
    double median;
};

Figures figures(std::vector<double> samples)
{
    if (samples.empty())
        return {0.0, 0.0};
    std::sort(samples.begin(), samples.end());
    return {samples.front(), samples[samples.size() / 2]};
}

// One line of figures: GPU time of the passes, wall clock, processor time.
struct Samples
{
    std::vector<double> gpu;
    std::vector<double> wall;
    std::vector<double> cpu;
};

// Processor time of the whole process (llvmpipe's threads included), ms.
double cpuMilliseconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A frame with detail everywhere, so that no pass meets a flat picture.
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

// The export bench's photograph with sensor noise, as packed YUY2; without the ffmpeg tool or the
// photograph, the synthetic frame.
QByteArray naturalFrame(int width, int height)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", Photograph, "-vf",
                                            QStringLiteral("scale=%1:%2,noise=alls=6").arg(width).arg(height),
                                            "-pix_fmt", "yuyv422", "-f", "rawvideo", "-"});
    const QByteArray frame = ffmpeg.waitForFinished(120000) ? ffmpeg.readAllStandardOutput() : QByteArray();
    if (ffmpeg.exitCode() == 0 && frame.size() == width * height * 2)
        return frame;
    QTextStream(stderr) << "no photograph (run scripts/install-deps.sh): a synthetic frame\n";
    return yuy2Frame(width, height);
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
    Bench(OffscreenContext& context, int frames, bool exportsOnly)
        : m_context(context), m_frames(frames), m_exportsOnly(exportsOnly), m_out(stdout)
    {
    }

    void run(int width, int height)
    {
        m_out << "\n"
              << width << " x " << height << ", " << m_frames
              << " frames (ms per frame, min / median of the passes' GPU time and of the wall clock; cpu: "
                 "median processor time of all threads)\n";
        ClipSettings settings;
        settings.setGrainScaleName(QStringLiteral("Super 35"));
        std::unique_ptr<FramePipeline> pipeline = setUp(settings, width, height);
        if (!pipeline) {
            m_out << "  set-up failed\n";
            return;
        }
        const QByteArray frame = naturalFrame(width, height);
        const uint8_t* pixels = reinterpret_cast<const uint8_t*>(frame.constData());
        std::vector<uint8_t> output(size_t(width) * height * 4);
        FramePipeline& p = *pipeline;
        if (!m_exportsOnly) {
            m_out << "  the exact chain, pass by pass, with the stock LUT and grain:\n";
            timeStages(p, pixels, width, output.data());
            const Samples chain =
                timeFrames(p, [&] { p.processFrame(pixels, width * 2, output.data()); },
                           {FramePipeline::UploadPass, FramePipeline::ToRGBPass, FramePipeline::GradePass,
                            FramePipeline::ToYUY2Pass, FramePipeline::ReadBackPass});
            print("whole chain, no waits", chain);
            m_out << QStringLiteral("  %1 frames/s (median wall clock of the whole chain)\n")
                         .arg(1000.0 / figures(chain.wall).median, 0, 'f', 1);
        }

        // The export's own set-up: its output, its passes fused where its plan fuses them.
        const struct
        {
            const char* name;
            FramePlan::Output output;
            ClipSettings look;
        } exports[] = {
            {"movie, stock LUT only", FramePlan::MovieOutput, lutOnlyLook(settings)},
            {"movie, the default look (the stock and grain)", FramePlan::MovieOutput, settings},
            {"movie, full look", FramePlan::MovieOutput, fullLook(settings)},
            {"sequence, stock LUT only", FramePlan::SequenceOutput, lutOnlyLook(settings)},
        };
        for (const auto& job : exports) {
            const Clock::time_point start = Clock::now();
            std::unique_ptr<FramePipeline> exported = setUpExport(job.look, width, height, job.output);
            if (!exported) {
                m_out << "  " << job.name << ": set-up failed\n";
                continue;
            }
            // The set-up and the first frame, which bakes the colour: the programs compiled
            // then, from the shader cache or not, are part of every export's time.
            exported->upload(pixels, width * 2);
            exported->grade();
            m_context.functions()->glFinish();
            m_out << "  the export's passes, " << job.name
                  << (exported->fusesPasses() ? " (fused" : " (not fused")
                  << QStringLiteral(", set-up and first frame %1 ms):\n")
                         .arg(milliseconds(start, Clock::now()), 0, 'f', 0);
            timeStages(*exported, pixels, width, output.data());
        }
        if (m_exportsOnly)
            return;

        // What the preview adds: the 512 x 256 histogram pass and its read-back.
        std::vector<uint32_t> bins[3];
        uint32_t* histogram[3];
        for (int c = 0; c < 3; ++c) {
            bins[c].assign(ShaderProcessor::HistogramBins, 0u);
            histogram[c] = bins[c].data();
        }
        timeGrade("grade with histogram", setUp(settings, width, height, histogram), pixels, width);
        // The two looks of the export bench: the stock LUT alone, and a full look with grain.
        timeGrade("grade, stock LUT only", setUp(lutOnlyLook(settings), width, height), pixels, width);
        timeGrade("grade, full look", setUp(fullLook(settings), width, height), pixels, width);
        // The small gauges blur the frame twice before the grade.
        settings.setGrainScaleName(QStringLiteral("Super 16"));
        timeGrade("grade with blur (Super 16)", setUp(settings, width, height), pixels, width);
    }

private:
    // Each pass the pipeline's plan runs, waited for, then their sum.
    void timeStages(FramePipeline& p, const uint8_t* pixels, int width, uint8_t* output)
    {
        const bool bytes = p.plan().gradesToBytes();
        struct Stage
        {
            const char* name;
            FramePipeline::PassName pass;
            std::function<void()> work;
        };
        const Stage all[] = {
            {"upload", FramePipeline::UploadPass, [&] { p.upload(pixels, width * 2); }},
            {"YUY2 to RGB", FramePipeline::ToRGBPass, [&] { p.toRGB(); }},
            {"grade", FramePipeline::GradePass, [&] { p.grade(); }},
            {"RGB to YUY2", FramePipeline::ToYUY2Pass, [&] { p.toYUY2(); }},
            {"read-back", FramePipeline::ReadBackPass,
             [&] { bytes ? p.readRGBA(output) : p.readYUY2(output); }},
        };
        std::vector<const Stage*> stages;
        for (const Stage& stage : all) {
            if (p.runs(stage.pass))
                stages.push_back(&stage);
        }
        std::vector<Samples> samples(stages.size());
        Samples sums;
        for (int i = -3; i < m_frames; ++i) {
            double gpu = 0, wall = 0, cpu = 0;
            for (size_t s = 0; s < stages.size(); ++s) {
                const Clock::time_point start = Clock::now();
                const double cpuStart = cpuMilliseconds();
                stages[s]->work();
                m_context.functions()->glFinish();
                const double w = milliseconds(start, Clock::now());
                const double c = cpuMilliseconds() - cpuStart;
                p.collectTimings();
                const double g = p.timer(stages[s]->pass).last();
                gpu += g;
                wall += w;
                cpu += c;
                if (i >= 0)
                    add(samples[s], g, w, c);
            }
            if (i >= 0)
                add(sums, gpu, wall, cpu);
        }
        for (size_t s = 0; s < stages.size(); ++s)
            print(stages[s]->name, samples[s], "    ");
        print("sum of the passes", sums, "    ");
    }

    // As the off-screen renderer sets up an export: its output, the passes fused where they may
    // be, the grain moving at every frame.
    std::unique_ptr<FramePipeline> setUpExport(const ClipSettings& settings, int width, int height,
                                               FramePlan::Output output)
    {
        std::unique_ptr<ShaderProcessor> processor =
            FramePipeline::createProcessor(m_context.context(), settings, width, height, 1, width, height);
        if (!processor)
            return nullptr;
        processor->setGrainAnimated(true);
        std::unique_ptr<FramePipeline> pipeline(new FramePipeline());
        pipeline->setProcessor(std::move(processor), width, height, 1, width, height);
        pipeline->choosePlan(output, true);
        if (!pipeline->createTextures() || !pipeline->createFramebuffers())
            return nullptr;
        pipeline->setTimingEnabled(true);
        return pipeline;
    }

    std::unique_ptr<FramePipeline> setUp(const ClipSettings& settings, int width, int height,
                                         uint32_t** histogram = nullptr)
    {
        std::unique_ptr<FramePipeline> pipeline(new FramePipeline());
        if (!pipeline->setUp(m_context.context(), settings, width, height, 1, 0, 0, Stretch, histogram))
            return nullptr;
        pipeline->processor()->setGrainAnimated(true);
        pipeline->setTimingEnabled(true);
        return pipeline;
    }

    void timeGrade(const char* name, std::unique_ptr<FramePipeline> pipeline, const uint8_t* pixels,
                   int width)
    {
        if (!pipeline)
            return;
        pipeline->upload(pixels, width * 2);
        pipeline->toRGB();
        print(name, timeFrames(*pipeline,
                               [&] {
                                   pipeline->grade();
                                   m_context.functions()->glFinish();
                               },
                               {FramePipeline::GradePass}));
    }

    static void add(Samples& samples, double gpu, double wall, double cpu)
    {
        samples.gpu.push_back(gpu);
        samples.wall.push_back(wall);
        samples.cpu.push_back(cpu);
    }

    Samples timeFrames(FramePipeline& pipeline, const std::function<void()>& work,
                       const std::vector<FramePipeline::PassName>& passes)
    {
        Samples samples;
        for (int i = -3; i < m_frames; ++i) {
            const Clock::time_point start = Clock::now();
            const double cpuStart = cpuMilliseconds();
            work();
            const double wall = milliseconds(start, Clock::now());
            const double cpu = cpuMilliseconds() - cpuStart;
            pipeline.collectTimings();
            double gpu = 0;
            for (FramePipeline::PassName pass : passes)
                gpu += pipeline.timer(pass).last();
            if (i >= 0)
                add(samples, gpu, wall, cpu);
        }
        return samples;
    }

    void print(const char* name, const Samples& s, const char* indent = "  ")
    {
        const Figures gpu = figures(s.gpu), wall = figures(s.wall);
        m_out << indent
              << QStringLiteral("%1 gpu %2 / %3   wall %4 / %5   (cpu %6)\n")
                     .arg(QLatin1String(name), -28)
                     .arg(gpu.minimum, 7, 'f', 2)
                     .arg(gpu.median, 7, 'f', 2)
                     .arg(wall.minimum, 7, 'f', 2)
                     .arg(wall.median, 7, 'f', 2)
                     .arg(figures(s.cpu).median, 7, 'f', 1);
        m_out.flush();
    }

    OffscreenContext& m_context;
    int m_frames;
    bool m_exportsOnly;
    QTextStream m_out;
};

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(dropDebugMessages);
    QGuiApplication app(argc, argv);
    const int frames = std::max(1, app.arguments().value(1, QStringLiteral("100")).toInt());
    QTemporaryDir scratch;
    if (!DataRootGenerator::ensureDataRoot(&scratch)) {
        QTextStream(stderr) << "no data root\n";
        return 1;
    }
    OffscreenContext context;
    if (!context.isValid()) {
        QTextStream(stderr) << "no OpenGL 4.0 core context\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "renderer: " << reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER))
        << "\n";
    out << "cores: " << QThread::idealThreadCount() << ", LP_NUM_THREADS: "
        << (qEnvironmentVariableIsSet("LP_NUM_THREADS") ? qEnvironmentVariable("LP_NUM_THREADS")
                                                        : QStringLiteral("unset"))
        << "\n";
    out.flush();
    Bench bench(context, frames, app.arguments().value(3) == QLatin1String("export"));
    const QString only = app.arguments().value(2);
    if (only != QLatin1String("2160"))
        bench.run(1920, 1080);
    if (only != QLatin1String("1080"))
        bench.run(3840, 2160);
    return 0;
}
