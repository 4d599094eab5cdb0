// velora-grade-png [output.png] [input picture]: grades a picture on the GPU with the default
// look and with a strong look and writes the original and both grades side by side. Without
// an input it grades a built-in test picture (colour sweep, skin and grey patches, grey ramp).
// It uses the data root PROGRAMDATA names, or a synthetic one when there is none. Run it under
// an X server (xvfb-run -a ...).
#include "gpu/FramePipeline.h"
#include "gpu/OffscreenContext.h"
#include "records/ClipSettings.h"
#include "tools/DataRootGenerator.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>

using namespace Velora;

namespace {

QImage testPicture()
{
    const int width = 480, height = 270;
    QImage image(width, height, QImage::Format_RGBA8888);
    QPainter painter(&image);
    // Sky: a soft gradient behind everything.
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(70, 120, 200));
    sky.setColorAt(1.0, QColor(200, 215, 230));
    painter.fillRect(image.rect(), sky);
    // Hue sweep at full and half saturation.
    for (int x = 0; x < width; ++x) {
        painter.setPen(QColor::fromHsvF(x / double(width), 1.0, 0.9));
        painter.drawLine(x, 10, x, 60);
        painter.setPen(QColor::fromHsvF(x / double(width), 0.5, 0.8));
        painter.drawLine(x, 60, x, 90);
    }
    // Skin tones, foliage, and greys from black to white.
    const QColor patches[] = {QColor(255, 224, 196), QColor(224, 172, 138), QColor(176, 118, 84),
                              QColor(96, 60, 40),    QColor(60, 110, 50),   QColor(140, 160, 60),
                              QColor(20, 20, 20),    QColor(90, 90, 90),    QColor(150, 150, 150),
                              QColor(235, 235, 235)};
    for (int i = 0; i < 10; ++i)
        painter.fillRect(10 + i * 46, 110, 40, 70, patches[i]);
    for (int x = 0; x < width; ++x) {
        const int v = x * 255 / (width - 1);
        painter.setPen(QColor(v, v, v));
        painter.drawLine(x, 200, x, 260);
    }
    return image;
}

std::vector<float> toFloats(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGBA8888);
    std::vector<float> rgba;
    rgba.reserve(size_t(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width() * 4; ++x)
            rgba.push_back(x % 4 == 3 ? 1.0f : line[x] / 255.0f);
    }
    return rgba;
}

// Warm highlights over teal shadows, contrasty and saturated, on another stock with coarse 16 mm
// grain.
ClipSettings strongLook()
{
    ClipSettings s;
    s.setStockName("FujiVelvia100");
    s.setGrainAmount(150);
    s.setGrainScaleName("16 mm");
    s.setExposure(-0.05f);
    s.setKelvin(6800.0f);
    s.setLow({0.4, -1.2});
    s.setHigh({0.3, 1.6});
    s.setLift(0.95f);
    s.setGain(1.05f);
    s.setSaturation(1.25f);
    s.setHistogramSliderData({0.04f, 0.5f, 0.96f});
    return s;
}

void dropDebugMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        QTextStream(stderr) << message << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(dropDebugMessages);
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    const QString output = args.value(1, QStringLiteral("velora-grades.png"));
    QImage picture = args.size() > 2 ? QImage(args.at(2)) : testPicture();
    if (picture.isNull()) {
        err << "cannot read " << args.value(2) << "\n";
        return 2;
    }
    // Even sizes, as the export needs.
    picture = picture.copy(0, 0, picture.width() & ~1, picture.height() & ~1);
    QTemporaryDir scratch;
    if (!DataRootGenerator::ensureDataRoot(&scratch)) {
        err << "no data root\n";
        return 1;
    }
    OffscreenContext context;
    if (!context.isValid()) {
        err << "no OpenGL 4.0 core context\n";
        return 1;
    }
    ClipSettings original;
    original.setOriginal(true);
    const std::pair<QString, ClipSettings> looks[] = {
        {QStringLiteral("original"), original},
        {QStringLiteral("default look"), ClipSettings()},
        {QStringLiteral("strong look"), strongLook()},
    };
    const std::vector<float> pixels = toFloats(picture);
    const int labelHeight = 24;
    QImage sheet(picture.width() * 3, picture.height() + labelHeight, QImage::Format_RGBA8888);
    sheet.fill(Qt::black);
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    for (int i = 0; i < 3; ++i) {
        FramePipeline pipeline;
        if (!pipeline.setUp(context.context(), looks[i].second, picture.width(), picture.height())) {
            err << "the shader processor could not be set up\n";
            return 1;
        }
        pipeline.uploadRGB(pixels.data());
        pipeline.grade();
        painter.drawImage(i * picture.width(), labelHeight, pipeline.gradedImage());
        painter.drawText(QRect(i * picture.width(), 0, picture.width(), labelHeight), Qt::AlignCenter,
                         looks[i].first);
    }
    painter.end();
    if (!sheet.save(output, "PNG")) {
        err << "cannot write " << output << "\n";
        return 1;
    }
    QTextStream(stdout) << output << "\n";
    return 0;
}
