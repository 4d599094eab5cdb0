// A clip stored turned, with the turn that shows it upright in its tags (a phone held upright),
// on the grading page of the assembled program: the picture is shown upright, fitted and at 1:1.
#include "gpu/OpenGLPreview.h"
#include "gpu/ShaderProcessor.h"
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "tests/app/AssembledProgram.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/WindowInput.h"
#include "ui/MainWindow.h"
#include "ui/VLFilmSettings.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace Velora;
using namespace Velora::Test;

class TestRotatedClips : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(AssembledProgram::prepare()); }
    // The metadata service's thread would otherwise run on, and log, after the test framework
    // has freed its data.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    void turnedClipIsShownUpright_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::newRow("rotate 90") << "90";
        QTest::newRow("rotate 270") << "270";
        QTest::newRow("rotate 180") << "180";
    }
    void turnedClipIsShownUpright()
    {
        QFETCH(QString, tag);
        // Stored landscape, 64 x 48, its bar along the top edge.
        const QString stored =
            ClipFactory::make(QStringLiteral("stored-landscape.mp4"),
                              ClipFactory::numberedVideo(QStringLiteral("64x48"), QStringLiteral("25"), 1.0)
                                  << QStringList{"-c:v", "libx264", "-crf", "8"});
        QVERIFY(!stored.isEmpty());
        // The tool writes the tag only when it copies the stream.
        const QString clip =
            ClipFactory::make(QStringLiteral("turned-%1.mp4").arg(tag),
                              {"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=" + tag});
        QVERIFY(!clip.isEmpty());
        // Upright as players show it.
        const int upright = ClipFactory::turnOf(ClipFactory::uprightPicture(clip));
        QVERIFY(upright > 0);
        const QSize shown = upright == 180 ? QSize(64, 48) : QSize(48, 64);

        AssembledProgram system;
        MainWindow* window = system.window();
        auto* page = showOnGradingPage(system, clip);
        auto* zoom = child<QPushButton>(window, "zoomPushButton");
        QVERIFY(page && zoom);
        OpenGLPreview* preview = page->preview();
        QVERIFY2(waitFor([&] { return preview->shaderProcessor() && zoom->isEnabled(); }, EventWaitMs),
                 waited("preview->shaderProcessor() && zoom->isEnabled()", EventWaitMs));
        QCOMPARE(int(preview->currentItem()->getAsset()->rotation), upright);
        // The numbers drawn in the picture are read back as they are.
        preview->shaderProcessor()->setBypass(true);

        // Fitted: the window's height, at the upright picture's aspect.
        QVERIFY2(waitFor([&] { return !preview->viewport().isEmpty(); }, EventWaitMs),
                 waited("!preview->viewport().isEmpty()", EventWaitMs));
        const QRect fitted = preview->viewport();
        QVERIFY2(std::abs(fitted.width() * shown.height() - fitted.height() * shown.width()) <=
                     std::max(fitted.width(), fitted.height()),
                 qPrintable(QStringLiteral("%1 x %2").arg(fitted.width()).arg(fitted.height())));
        QVERIFY2(waitFor([&] { return ClipFactory::turnOf(shownPicture(preview)) == upright; }, EventWaitMs),
                 waited("ClipFactory::turnOf(shownPicture(preview)) == upright", EventWaitMs));
        QCOMPARE(ClipFactory::frameNumberOf(shownPicture(preview).transformed(QTransform().rotate(-upright))),
                 0);

        // At 1:1, the upright picture's own size.
        WindowMouse(zoom).click(zoom->rect().center());
        QVERIFY2(waitFor([&] { return preview->isZoomed(); }, EventWaitMs),
                 waited("preview->isZoomed()", EventWaitMs));
        QVERIFY2(waitFor([&] { return preview->viewport().size() == shown; }, EventWaitMs),
                 waited("preview->viewport().size() == shown", EventWaitMs));
        QVERIFY2(waitFor([&] { return ClipFactory::turnOf(shownPicture(preview)) == upright; }, EventWaitMs),
                 waited("ClipFactory::turnOf(shownPicture(preview)) == upright", EventWaitMs));
    }
};

QTEST_MAIN(TestRotatedClips)
#include "tst_rotatedclips.moc"
