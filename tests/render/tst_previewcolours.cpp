// The preview shows the colours the export writes: a graded frame in the preview window and the
// same frame of the export, decoded as the export's tags say, for standard- and high-definition
// sources, movies and TIFF sequences; and a source shown as it is is its own colours as tagged.
#include "gpu/OpenGLPreview.h"
#include "gpu/ShaderProcessor.h"
#include "media/MetadataManager.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "render/t_OutputSettings.h"
#include "tests/render/ExportHarness.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QVector3D>

#include <cmath>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Every stage of the grade at work but the grain, which each processor places at random.
ClipSettings look()
{
    // These settings feed both tests. One compares the graded frame with the export, the other
    // opens the clip with them and then switches the grade off.
    ClipSettings settings;
    settings.setStockName("FujiVelvia100");
    settings.setGrainAmount(0);
    settings.setExposure(0.1f);
    settings.setKelvin(6200.0f);
    settings.setLow({0.3, -1.0});
    settings.setHigh({0.2, 1.4});
    settings.setLift(0.97f);
    settings.setGamma(1.1f);
    settings.setSaturation(1.2f);
    return settings;
}

// A clip of three frames of coloured detail, at a size, coded with the arguments given.
QString source(const QString& name, QSize size, const QStringList& codec)
{
    // The list is searched for a whole element, so the "mpeg4" after "-c:v" gives an .mp4 file and
    // the libx264 lists give a .mov.
    const QString extension = codec.contains("mpeg4") ? "mp4" : "mov";
    return ClipFactory::make(
        name + "." + extension,
        QStringList{"-f", "lavfi", "-i",
                    QString("testsrc2=size=%1x%2:rate=25,hue=s=0.8").arg(size.width()).arg(size.height()),
                    "-frames:v", "3"}
            << codec);
}

// The scaler's name of a file's YUV matrix and range, from its tags; untagged pictures are read
// as players read them (BT.601 below 720 lines).
QStringList decodedAsTagged(const QString& file)
{
    const QJsonObject video = MovieProbe::stream(MovieProbe::probe(file), "video");
    const QString space = video.value("color_space").toString();
    // A known tag wins over the picture's height; only a missing or unknown one falls through to
    // it. An untagged 1280x720 clip so gets bt709 (720 counts as high definition) and an untagged
    // 720x576 one bt601. The two standard-definition tags share one matrix.
    const QString matrix = space == "bt709"                             ? "bt709"
                           : space == "bt470bg" || space == "smpte170m" ? "bt601"
                           : space == "fcc"                             ? "fcc"
                           : space == "smpte240m"                       ? "smpte240m"
                           : space.startsWith("bt2020")                 ? "bt2020"
                           : video.value("height").toInt() >= 720       ? "bt709"
                                                                        : "bt601";
    // Anything but "pc", a missing value included, counts as limited range.
    const QString range = video.value("color_range").toString() == "pc" ? "pc" : "tv";
    // Chroma as the preview takes it: each pixel its own sample's, no filter.
    return {"-sws_flags", "neighbor+accurate_rnd+full_chroma_int", "-vf",
            QString("scale=in_color_matrix=%1:in_range=%2,format=rgb24").arg(matrix, range)};
}

// The first frame of a movie as 8-bit RGB, decoded as its tags say.
QImage firstFrame(const QString& movie, QSize size)
{
    const QByteArray rgb =
        MovieProbe::run("ffmpeg", QStringList{"-v", "error", "-i", movie, "-frames:v", "1"}
                                      << decodedAsTagged(movie) << QStringList{"-f", "rawvideo", "-"});
    // A failed run or a picture of another size gives a null image, which the callers check. The
    // constructor below takes the buffer's length on trust: 720x576 needs 1,244,160 bytes.
    if (rgb.size() != size.width() * size.height() * 3)
        return QImage();
    // This QImage only borrows the bytes of rgb, which end with the function; the conversion to
    // another format makes the copy that is returned. The line length is given because the rows
    // are packed, while QImage would otherwise expect them aligned to four bytes.
    return QImage(reinterpret_cast<const uchar*>(rgb.constData()), size.width(), size.height(),
                  size.width() * 3, QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}

// The mean absolute difference of each of red, green and blue.
QVector3D meanDifference(const QImage& a, const QImage& b)
{
    // Both images must be RGB32, and b at least as large as a: the loops run to a's size and read
    // four bytes a pixel.
    double sums[3] = {};
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // Absolute values keep errors of opposite sign from cancelling: 100 against 103 and
            // 103 against 100 add up to 6, not 0.
            sums[0] += std::abs(qRed(p[x]) - qRed(q[x]));
            sums[1] += std::abs(qGreen(p[x]) - qGreen(q[x]));
            sums[2] += std::abs(qBlue(p[x]) - qBlue(q[x]));
        }
    }
    // An empty first image makes this 0 and the means NaN, which fails the limit comparison in
    // either test, so an empty grab cannot pass.
    const double count = double(a.width()) * a.height();
    return QVector3D(float(sums[0] / count), float(sums[1] / count), float(sums[2] / count));
}

// Rounded for reading only, the limits being checked on the full values: 0.497 prints as 0.50 and
// still passes a limit of 0.5.
QString figures(const QVector3D& d)
{
    return QString::asprintf("%.2f / %.2f / %.2f", d.x(), d.y(), d.z());
}

} // namespace

// Qt Test runs the private slots as tests and calls the slot with the _data suffix first to fill a
// test's table. Viewer and sources() stand outside the slots section, so they are helpers and not
// run as tests.
class TestPreviewColours : public QObject
{
    Q_OBJECT

    // The grading page's preview of one clip, at the clip's size, from its first frame.
    struct Viewer
    {
        explicit Viewer(QSize size) : reader(false), preview(&reader)
        {
            preview.setGeometry(QRect(QPoint(0, 0), size));
            // Showing only asks the window system for the window; open() waits until it is
            // exposed.
            preview.show();
        }
        bool open(const QString& path, const ClipSettings& grade)
        {
            asset = MetadataManager::instance()->getMetadata(QFileInfo(path));
            // The order matters: valid is read only once the wait for the metadata has succeeded,
            // and frames further down only after both.
            if (!MetadataManager::instance()->waitUntilFilled(asset, EventWaitMs) || !asset->valid ||
                !QTest::qWaitForWindowExposed(&preview, EventWaitMs))
                return false;
            // The item is given a pointer to the settings, so they are copied into the member
            // first: the tests pass a temporary that is gone once open() returns.
            settings = grade;
            item = std::make_unique<SequenceItem>(asset, &settings, 0, asset->frames);
            reader.initializeFromSequenceItem(item.get());
            preview.currentItemChanged(item.get(), nullptr);
            // The tests use the shader processor without checking it again, so open() succeeds
            // only if there is one.
            return preview.shaderProcessor() != nullptr;
        }
        QImage grab()
        {
            // Window 0 is the whole screen, cut here to the preview's rectangle. The comparison is
            // thus with what is really on show, and anything lying over the preview would be in
            // the picture too.
            return preview.screen()
                ->grabWindow(0, preview.x(), preview.y(), preview.width(), preview.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        }
        // The order of the members matters: they are destroyed from the last up, so the preview
        // goes before the reader it points to, and both before the item and settings.
        AssetMetadata* asset = nullptr;
        ClipSettings settings;
        std::unique_ptr<SequenceItem> item;
        WinSourceReader reader;
        OpenGLPreview preview;
    };

    std::unique_ptr<QOffscreenSurface> m_surface;

    static void sources()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("codec");
        const QStringList h264{"-c:v", "libx264", "-crf", "4", "-pix_fmt", "yuv420p"};
        // Each row appends to its own copy of the h264 list. The reference decoding reads only the
        // matrix, range and height, so the primaries and transfer tags given here must leave the
        // shown colours alone.
        QTest::newRow("SD tagged bt470bg") << QSize(720, 576)
                                           << (QStringList(h264) << "-colorspace"
                                                                 << "bt470bg"
                                                                 << "-color_primaries"
                                                                 << "bt470bg"
                                                                 << "-color_trc"
                                                                 << "gamma28");
        QTest::newRow("SD tagged smpte170m") << QSize(720, 480)
                                             << (QStringList(h264) << "-colorspace"
                                                                   << "smpte170m"
                                                                   << "-color_primaries"
                                                                   << "smpte170m"
                                                                   << "-color_trc"
                                                                   << "smpte170m");
        QTest::newRow("SD untagged") << QSize(720, 576) << QStringList{"-c:v", "mpeg4", "-q:v", "2"};
        QTest::newRow("HD tagged bt709") << QSize(1280, 720)
                                         << (QStringList(h264) << "-colorspace"
                                                               << "bt709"
                                                               << "-color_primaries"
                                                               << "bt709"
                                                               << "-color_trc"
                                                               << "bt709");
        QTest::newRow("HD untagged") << QSize(1280, 720) << QStringList(h264);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_surface = ExportHarness::startUp();
        QVERIFY(m_surface);
    }
    void cleanupTestCase()
    {
        // Each Viewer is local to its test, so none still holds an asset pointer when the manager
        // goes.
        MetadataManager::deleteInstance();
        ExportHarness::shutDown(m_surface);
    }

    // Show original: the source's own colours as its tags say, decoded by the ffmpeg tool.
    void originalIsTheSourceAsTagged_data() { sources(); }
    void originalIsTheSourceAsTagged()
    {
        QFETCH(QSize, size);
        QFETCH(QStringList, codec);
        const QString tag = QString(QTest::currentDataTag()).replace(' ', '-');
        const QString path = source(tag, size, codec);
        QVERIFY(!path.isEmpty());
        Viewer viewer(size);
        QVERIFY(viewer.open(path, look()));
        // The clip was opened with the full grade, so a bypass that left any sizeable part of it
        // in place would show in the difference.
        viewer.preview.shaderProcessor()->setBypass(true);
        // Drawn again after the switch, so that the grab sees a frame made with the bypass on.
        viewer.preview.render();
        const QImage shown = viewer.grab();
        const QImage decoded = firstFrame(path, size);
        QVERIFY(!decoded.isNull());
        const QVector3D difference = meanDifference(shown, decoded);
        qInfo("%s: shown against the source as tagged %s", QTest::currentDataTag(),
              qPrintable(figures(difference)));
        // Each channel has to pass by itself, so an error in one is not averaged away by the other
        // two.
        for (int c = 0; c < 3; ++c)
            QVERIFY2(difference[c] < 0.5f, qPrintable(figures(difference)));
    }

    // Mean absolute differences in red, green and blue about those of high-definition movies
    // (1.05 / 1.55 / 1.04: the export's 4:2:0 chroma and its coding), far below those of a wrong
    // matrix (5 to 19); a TIFF sequence holds the graded bytes themselves.
    void previewMatchesTheExport_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<int>("format");
        const QStringList h264{"-c:v", "libx264", "-crf", "4", "-pix_fmt", "yuv420p"};
        const QStringList sd{"-colorspace", "bt470bg",    "-color_primaries",
                             "bt470bg",     "-color_trc", "gamma28"};
        const QStringList ntsc{"-colorspace", "smpte170m",  "-color_primaries",
                               "smpte170m",   "-color_trc", "smpte170m"};
        const QStringList hd{"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
        // Four sources in two formats make eight rows. Format 0 is the movie, and the format also
        // serves as a yes or no for TIFF here and in the limits.
        for (int format : {0, t_OutputSettings::TiffSequenceFormat}) {
            const char* kind = format ? "TIFF" : "movie";
            QTest::addRow("SD tagged bt470bg, %s", kind) << QSize(720, 576) << (h264 + sd) << format;
            QTest::addRow("SD tagged smpte170m, %s", kind) << QSize(720, 480) << (h264 + ntsc) << format;
            QTest::addRow("SD untagged, %s", kind)
                << QSize(720, 576) << QStringList{"-c:v", "mpeg4", "-q:v", "2"} << format;
            QTest::addRow("HD tagged bt709, %s", kind) << QSize(1280, 720) << (h264 + hd) << format;
        }
    }
    void previewMatchesTheExport()
    {
        QFETCH(QSize, size);
        QFETCH(QStringList, codec);
        QFETCH(int, format);
        const QString tag =
            QString(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
        // The last part of the tag, movie or TIFF, is dropped: "SD-tagged-bt470bg-TIFF" gives
        // "SD-tagged-bt470bg", so both formats export a clip of the same name and arguments.
        const QString path = source(tag.section("-", 0, -2), size, codec);
        QVERIFY(!path.isEmpty());
        Viewer viewer(size);
        QVERIFY(viewer.open(path, look()));
        const QImage shown = viewer.grab();

        // The full tag names the folder, which keeps the movie and TIFF rows of one clip apart.
        const QString destination = TestEnvironment::scratchFolder("colours-" + tag);
        const auto settings = ExportHarness::outputSettings(destination, format, size);
        // The export takes the very item the preview shows, so both work from the same settings.
        const ExportRun run(viewer.item.get(), settings.get(), m_surface.get());
        QVERIFY2(run.result, qPrintable(run.errorText));
        QImage exported;
        if (format == t_OutputSettings::TiffSequenceFormat) {
            const QDir folder(destination + "/" + QFileInfo(path).completeBaseName());
            // Sorted by name, so that the first entry is the sequence's first frame, to match the
            // one in the preview.
            const QStringList images = folder.entryList({"*.tiff"}, QDir::Files, QDir::Name);
            QVERIFY(!images.isEmpty());
            exported = QImage(folder.filePath(images.first())).convertToFormat(QImage::Format_RGB32);
        } else {
            const QString movie = destination + "/" + QFileInfo(path).completeBaseName() + ".mov";
            // Decoded by the export's own tags, not the source's: a movie written with one matrix
            // and tagged with another would fail here.
            exported = firstFrame(movie, size);
        }
        // This also catches a failed decoding, whose null image has no size, before the pixels are
        // compared.
        QCOMPARE(exported.size(), size);
        const QVector3D difference = meanDifference(shown, exported);
        qInfo("%s: preview against the export %s", QTest::currentDataTag(), qPrintable(figures(difference)));
        // The movie limits lie just above the measured figures, green highest with 1.6 over 1.55.
        // TIFF has no chroma loss to allow for, so a quarter of a step is enough.
        const QVector3D limit = format ? QVector3D(0.25f, 0.25f, 0.25f) : QVector3D(1.2f, 1.6f, 1.2f);
        for (int c = 0; c < 3; ++c)
            QVERIFY2(difference[c] <= limit[c], qPrintable(figures(difference)));
    }
};

// The macro creates the application object before the test object, which the windows and the
// screen grab need.
QTEST_MAIN(TestPreviewColours)
#include "tst_previewcolours.moc"
