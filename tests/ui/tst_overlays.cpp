/*
 * Checks the program's overlays and two frameless dialogs by showing them in real windows and
 * reading back geometry, pixels, texts and visibility. One translator object is installed before
 * the first test and stays in place, noting the translation contexts that are asked for. The tests
 * use it at their end to prove that a class looks up its texts under its own name. Widgets are
 * therefore created inside the test functions, after the translator is in place, and mouse clicks
 * need a window that is already shown.
 */
#include "tests/support/ContextRecorder.h"
#include "tests/support/WindowInput.h"
#include "ui/AboutDialog.h"
#include "ui/LoadingOverlay.h"
#include "ui/LongOperationDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Gives the centre of w in the coordinates of ancestor. QWidget::mapTo requires ancestor to be a
// real parent of w, directly or further up, so a sibling must not be passed.
QPoint centreIn(const QWidget* w, const QWidget* ancestor)
{
    return w->mapTo(ancestor, w->rect().center());
}

} // namespace

class TestOverlays : public QObject
{
    Q_OBJECT
private slots:
    // Must run before a widget is built: a text translated earlier would never reach the recorder,
    // and the checks of m_recorder.contexts would miss its class.
    void initTestCase() { QCoreApplication::installTranslator(&m_recorder); }

    void overlayCentresItsControls_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("small") << QSize(300, 160);
        QTest::newRow("large") << QSize(900, 700);
    }
    void overlayCentresItsControls()
    {
        QFETCH(QSize, size);
        QWidget host;
        auto* covered = new QWidget;
        covered->resize(size);
        QVERIFY(showInWindow(host, covered, size + QSize(40, 40)));
        // The overlay lives on the stack but has covered as its parent. Being declared after host,
        // it is destroyed first and leaves its parent in time; the other way round the parent
        // would delete it as well.
        LoadingOverlay overlay(covered, true);
        overlay.resize(covered->size());
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto* label = overlay.findChild<QLabel*>();
        auto* cancel = overlay.findChild<QPushButton*>();
        QVERIFY(label && cancel);
        QCOMPARE(label->text(), QStringLiteral("Scanning..."));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(cancel->size(), QSize(150, 27));
        // One pixel of slack covers integer halves. A 150 px button centred in 300 px starts at
        // 75, its rect centre is 74, so the sum is 149 against 150.
        QVERIFY(std::abs(centreIn(label, &overlay).x() - size.width() / 2) <= 1);
        QVERIFY(std::abs(centreIn(cancel, &overlay).x() - size.width() / 2) <= 1);
        // The two big spacings only push the pair to the vertical middle.
        QVERIFY(label->geometry().bottom() < cancel->geometry().top());
        const int middle = (label->geometry().top() + cancel->geometry().bottom()) / 2;
        QVERIFY2(std::abs(middle - size.height() / 2) <= 2, qPrintable(QString::number(middle)));
    }

    void cancelSetsTheFlagForGood()
    {
        QWidget host;
        auto* covered = new QWidget;
        covered->resize(400, 300);
        QVERIFY(showInWindow(host, covered, QSize(440, 340)));
        LoadingOverlay overlay(covered, true);
        overlay.resize(covered->size());
        overlay.show();
        auto* cancel = overlay.findChild<QPushButton*>();
        QVERIFY(!overlay.isCancelled());
        WindowMouse mouse(cancel);
        mouse.click(cancel->rect().center());
        QVERIFY(overlay.isCancelled());
        // A second click must not toggle the flag back, and neither click hides the overlay:
        // closing it is left to its owner.
        mouse.click(cancel->rect().center());
        QVERIFY(overlay.isCancelled());
        QVERIFY(overlay.isVisible());
        QVERIFY(m_recorder.contexts.contains(QStringLiteral("Velora::LoadingOverlay")));
    }

    void bareOverlayDimsItsParent()
    {
        QWidget host;
        auto* covered = new QWidget;
        covered->setAutoFillBackground(true);
        QPalette white;
        white.setColor(QPalette::Window, Qt::white);
        covered->setPalette(white);
        covered->resize(200, 100);
        QVERIFY(showInWindow(host, covered, QSize(240, 140)));
        LoadingOverlay overlay(covered, false);
        QVERIFY(overlay.findChildren<QWidget*>().isEmpty());
        QVERIFY(overlay.testAttribute(Qt::WA_NoSystemBackground));
        overlay.resize(covered->size());
        overlay.show();
        // Grabbing covered also paints its children, so the overlay is in the picture. The
        // expected shade is (33 * 150 + 255 * 105) / 255 = 124.
        const QColor dimmed = covered->grab().toImage().pixelColor(100, 50);
        // (33, 33, 33) at alpha 150 over white.
        QVERIFY2(std::abs(dimmed.red() - 124) <= 3 && dimmed.red() == dimmed.blue(),
                 qPrintable(dimmed.name()));
    }

    void escapeLeavesTheLongOperationNoticeOpen()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        LongOperationDialog dialog(&window);
        QCOMPARE(dialog.objectName(), QStringLiteral("Velora__LongOperationDialog"));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), QSize(400, 120));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("mainLabel"))->text(),
                 QStringLiteral("\nPlease be patient, operation in progress...\n"));
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("widgetTitle"))
                    ->text()
                    .contains("OPERATION IN PROGRESS"));
        // The key goes to the native window, which exists because the dialog was shown and exposed
        // above. A plain QDialog would be rejected and hidden by Escape; this one has to stay
        // until close() is called.
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        dialog.close();
        QVERIFY(!dialog.isVisible());
        QVERIFY(m_recorder.contexts.contains(QStringLiteral("Velora::LongOperationDialog")));
    }

    void aboutBoxShowsTheProgramVersion()
    {
        AboutDialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("Velora__AboutDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About Velora"));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("versionPlaceHolder"))->text(),
                 QStringLiteral("1.02.30"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("productName"))->text(),
                 QString::fromUtf8("Velora®"));
        QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("logoPlaceholder"))
                     ->pixmap(Qt::ReturnByValue)
                     .isNull());
        auto* close = dialog.findChild<QPushButton*>(QStringLiteral("closeButton"));
        QCOMPARE(close->text(), QStringLiteral("Close"));
        // Has to be arranged before exec(), which blocks until the dialog ends. The click then
        // comes from inside exec(), and Accepted shows which way the button closes the dialog.
        clickWhenShown(close);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.size(), QSize(550, 250));
        QVERIFY(m_recorder.contexts.contains(QStringLiteral("Velora::AboutDialog")));
    }

private:
    ContextRecorder m_recorder;
};

QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
