// What a user sees of the assembled window, read from its pixels: the page tabs and the grading
// panel's groups carry their names, the preview takes the page's height, labels and images fit
// the places the forms give them, and the colour wheels show the hue they apply.
#include "film/GradingTables.h"
#include "media/MetadataManager.h"
#include "presets/PresetsListDialog.h"
#include "tests/app/AssembledProgram.h"
#include "tests/support/EventWait.h"
#include "ui/MainWindow.h"
#include "ui/VLColorWheel.h"
#include "ui/VLSequenceItemDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <vector>

using namespace Velora;
using namespace Velora::Test;

namespace {

int luminance(QRgb c)
{
    return (2126 * qRed(c) + 7152 * qGreen(c) + 722 * qBlue(c)) / 10000;
}

// Pixels of image inside area brighter than the given luminance.
int brightPixels(const QImage& image, const QRect& area, int above)
{
    int count = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += luminance(image.pixel(x, y)) > above;
    return count;
}

double meanLuminance(const QImage& image, const QRect& area)
{
    double sum = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            sum += luminance(image.pixel(x, y));
    return sum / (r.width() * r.height());
}

QImage picture(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

double hueDistance(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}

} // namespace

class TestAppearance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(AssembledProgram::prepare());
        m_program = std::make_unique<AssembledProgram>();
    }
    // The metadata service ends before the test framework frees its data, which its thread logs to.
    void cleanupTestCase()
    {
        m_program.reset();
        MetadataManager::deleteInstance();
    }

    // Each tab's image holds its page's name in legible pixels, selected or not.
    void tabsCarryTheirNames()
    {
        MainWindow* window = m_program->window();
        QTabBar* bar = window->tabWidget()->tabBar();
        const int widths[] = {213, 187, 144};
        for (int current = 0; current < 3; ++current) {
            window->tabWidget()->setCurrentIndex(current);
            QApplication::processEvents();
            const QImage shot = picture(bar);
            for (int t = 0; t < 3; ++t) {
                const QRect tab = bar->tabRect(t);
                QCOMPARE(tab.width(), widths[t] + 3);
                // Inside the image, clear of its rounded corners and of the 3 px margin (where the
                // bar's light background shows): the panels are at most 66 grey and the accent
                // line about 100, so brighter pixels are text.
                const QRect face(tab.x() + 5, tab.y() + 5, widths[t] - 10, tab.height() - 8);
                QVERIFY2(brightPixels(shot, face, 120) > 60,
                         qPrintable(QStringLiteral("tab %1 with tab %2 current").arg(t).arg(current)));
            }
        }
        window->tabWidget()->setCurrentIndex(0);
    }

    // The group backgrounds carry the names of the controls beside or above them.
    void groupBackgroundsNameTheirControls()
    {
        MainWindow* window = m_program->window();
        window->tabWidget()->setCurrentIndex(1);
        QApplication::processEvents();
        struct Place
        {
            const char* group;
            QRect area;
        };
        const std::vector<Place> places = {
            {"cameraStuffGroup", {14, 50, 82, 19}},   // exposure
            {"cameraStuffGroup", {14, 80, 82, 19}},   // temperature
            {"lutStuffGroup", {14, 15, 136, 27}},     // film stock
            {"lutStuffGroup", {14, 67, 168, 19}},     // stock strength
            {"lutStuffGroup", {14, 101, 168, 19}},    // curve
            {"lutStuffGroup", {14, 133, 168, 25}},    // grain size
            {"lutStuffGroup", {14, 168, 168, 19}},    // grain amount
            {"wheelStuffGroup", {15, 28, 116, 22}},   // shadows
            {"wheelStuffGroup", {141, 28, 116, 22}},  // midtones
            {"wheelStuffGroup", {268, 28, 116, 22}},  // highlights
            {"wheelStuffGroup", {15, 168, 116, 22}},  // lift
            {"wheelStuffGroup", {141, 168, 116, 22}}, // gamma
            {"wheelStuffGroup", {268, 168, 116, 22}}, // gain
            {"wheelStuffGroup", {14, 231, 78, 19}},   // saturation
        };
        for (const Place& place : places) {
            QWidget* group = child<QGroupBox>(window, place.group);
            QVERIFY(group);
            for (QWidget* control : group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                QVERIFY2(!control->isVisible() || !control->geometry().intersects(place.area),
                         control->objectName().toLatin1());
            QVERIFY2(
                brightPixels(picture(group), place.area, 140) > 25,
                qPrintable(
                    QStringLiteral("%1 at %2,%3").arg(place.group).arg(place.area.x()).arg(place.area.y())));
        }
        window->tabWidget()->setCurrentIndex(0);
    }

    void previewTakesThePage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("full screen") << QSize(1920, 1080);
        QTest::newRow("window's own size") << QSize(1322, 824);
    }
    // The transport band keeps its controls' height; the preview fills the rest above the strip.
    void previewTakesThePage()
    {
        QFETCH(QSize, size);
        MainWindow* window = m_program->window();
        window->tabWidget()->setCurrentIndex(1);
        window->showNormal();
        window->resize(size);
        QVERIFY2(waitFor([&] { return window->size() == size; }, EventWaitMs),
                 waited("window->size() == size", EventWaitMs));
        QWidget* preview = child<QWidget>(window, "previewContainer");
        QWidget* band = child<QWidget>(window, "playBackContainer");
        QWidget* shots = child<QWidget>(window, "shotListContainer");
        QVERIFY(preview && band && shots);
        QVERIFY2(waitFor([&] { return band->isVisible() && band->height() <= 80; }, EventWaitMs),
                 waited("band->isVisible() && band->height() <= 80", EventWaitMs));
        QCOMPARE(preview->geometry().bottom() + 1, band->y());
        QCOMPARE(band->geometry().bottom() + 1, shots->y());
        QCOMPARE(preview->y(), 0);
        QVERIFY2(preview->height() > 2 * band->height(), qPrintable(QString::number(preview->height())));
        qInfo("window %dx%d: preview %d px high, transport band %d px", size.width(), size.height(),
              preview->height(), band->height());
        window->resize(1322, 824);
        window->tabWidget()->setCurrentIndex(0);
    }

    // The strip's mark for a clip without preset lies inside its 18 x 16 box.
    void noPresetStarInItsBox()
    {
        QImage tile(VLSequenceItemDelegate::TileWidth, VLSequenceItemDelegate::TileHeight,
                    QImage::Format_RGB32);
        tile.fill(QColor(40, 90, 160));
        {
            QPainter painter(&tile);
            VLSequenceItemDelegate::paintPresetLabel(&painter, tile.rect(), QByteArray(), nullptr);
        }
        const QRect inside(5, 59, 16, 14);
        QVERIFY(brightPixels(tile, inside, 200) >= 8);
        QImage outside = tile;
        QPainter(&outside).fillRect(inside, Qt::black);
        QCOMPARE(brightPixels(outside, outside.rect(), 200), 0);
    }

    // Of BEFORE and AFTER, the checked one is drawn lit, whichever it is.
    void checkedLevelButtonIsTheBrighter()
    {
        MainWindow* window = m_program->window();
        window->tabWidget()->setCurrentIndex(1);
        auto* before = child<QPushButton>(window, "beforeLevelButton");
        auto* after = child<QPushButton>(window, "afterLevelButton");
        QVERIFY(before && after);
        for (const bool beforeChecked : {false, true, false}) {
            before->setChecked(beforeChecked);
            QCOMPARE(after->isChecked(), !beforeChecked);
            QPushButton* lit = beforeChecked ? before : after;
            QPushButton* unlit = beforeChecked ? after : before;
            const QRect face = lit->rect().adjusted(2, 2, -2, -2);
            QVERIFY(meanLuminance(picture(lit), face) > meanLuminance(picture(unlit), face) + 20);
        }
        window->tabWidget()->setCurrentIndex(0);
    }

    // Under the knob the disc shows the hue that the grade gives a wheel turned that way.
    void wheelDiscShowsTheTintUnderTheKnob()
    {
        VLColorWheel wheel;
        wheel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wheel));
        const float radius = 0.8f;
        for (const double theta : {0.0, M_PI / 2, M_PI - 0.01, -M_PI / 2}) {
            wheel.setData(ColorWheelData{radius, theta});
            QApplication::processEvents();
            // Just beyond the knob's 13 px image, on the same angle.
            const QPoint knob = wheel.knobPosition();
            const QPoint at(knob.x() + int(std::lround(9 * std::cos(theta))),
                            knob.y() - int(std::lround(9 * std::sin(theta))));
            const QColor shown = picture(&wheel).pixelColor(at);

            std::vector<float> table(3 * GradingTableSize);
            float colours[9];
            buildColorWheelsTable(ColorWheelParameters(), 0, 0, float(theta), radius, 0, 0, 1.0f, colours,
                                  table.data());
            const float* mid = &table[3 * (GradingTableSize / 2)];
            const QColor tint = QColor::fromRgbF(mid[0], mid[1], mid[2]);
            QVERIFY2(hueDistance(shown.hsvHue(), tint.hsvHue()) <= 20,
                     qPrintable(QStringLiteral("theta %1: disc %2, tint %3")
                                    .arg(theta)
                                    .arg(shown.hsvHue())
                                    .arg(tint.hsvHue())));
        }
    }

    // The named families resolve to installed fonts with their widths, and texts fit their places.
    void textsFitTheirPlaces()
    {
        const struct
        {
            const char* family;
            QStringList stands;
        } families[] = {
            {"Arial", {"Liberation Sans", "Arimo"}},
            {"Arial Unicode MS", {"Liberation Sans", "Arimo"}},
            {"Arial Rounded MT Bold", {"Arial Rounded MT Bold"}},
            {"MS Shell Dlg 2", {"Tahoma"}},
        };
        for (const auto& f : families) {
            const QString resolved = QFontInfo(QFont(QLatin1String(f.family), 10)).family();
            QVERIFY2(f.stands.contains(resolved),
                     qPrintable(QStringLiteral("%1 -> %2").arg(f.family, resolved)));
        }
        // The family has one face, bold, whatever weight is asked for.
        QCOMPARE(QFontInfo(QFont(QStringLiteral("Arial Rounded MT Bold"), 10)).styleName(),
                 QStringLiteral("Bold"));

        MainWindow* window = m_program->window();
        window->tabWidget()->setCurrentIndex(1);
        QApplication::processEvents();
        auto* change = child<QPushButton>(window, "changeCameraButton");
        QVERIFY(change);
        QVERIFY2(change->sizeHint().width() <= change->width(),
                 qPrintable(QString::number(change->sizeHint().width())));

        auto* dialog = window->findChild<PresetsListDialog*>();
        QVERIFY(dialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        for (const char* name : {"currentLabel", "thumbnailLabel", "nameLabel", "filmLabel",
                                 "ColorCorrectorLabel", "LevelsLabel", "deleteLabel"}) {
            auto* header = child<QLabel>(dialog, name);
            QVERIFY(header);
            QVERIFY2(header->minimumSizeHint().width() <= header->width(),
                     qPrintable(QStringLiteral("%1: %2 of %3")
                                    .arg(name)
                                    .arg(header->minimumSizeHint().width())
                                    .arg(header->width())));
        }
        dialog->hide();
        window->tabWidget()->setCurrentIndex(0);
    }

    // The render page's tick stands out of its box; combo-box lists are light on dark.
    void ticksAndListsAreLegible()
    {
        MainWindow* window = m_program->window();
        window->tabWidget()->setCurrentIndex(2);
        auto* overwrite = child<QCheckBox>(window, "overwriteCheckBox");
        QVERIFY(overwrite);
        QVERIFY(overwrite->isEnabled());
        overwrite->setChecked(true);
        QApplication::processEvents();
        const QImage box = picture(overwrite);
        const QRect indicator(0, (box.height() - 16) / 2, 16, 16);
        QVERIFY(brightPixels(box, indicator, 150) >= 12);
        QVERIFY(meanLuminance(box, indicator) < 110);

        window->tabWidget()->setCurrentIndex(1);
        for (const char* name : {"grainSizeComboBox", "stockComboBox", "presetGroupComboBox"}) {
            auto* combo = child<QComboBox>(window, name);
            QVERIFY(combo);
            combo->setEnabled(true);
            combo->window()->setEnabled(true);
            const QPalette list = combo->view()->palette();
            QVERIFY2(luminance(list.color(QPalette::Base).rgb()) < 80, name);
            QVERIFY2(luminance(list.color(QPalette::Text).rgb()) > 180, name);
        }
        window->tabWidget()->setCurrentIndex(0);
    }

    // The large reset buttons' and the transport buttons' images are drawn at the size they are
    // shown (the button's, or its icon's), and at twice it.
    void buttonImagesAtTheirShownSize()
    {
        MainWindow* window = m_program->window();
        const struct
        {
            const char* button;
            const char* image;
            bool icon;
        } buttons[] = {{"resetCameraButton", ":/images/reset_up", false},
                       {"resetCameraButton", ":/images/reset_down", false},
                       {"resetAllButton", ":/images/btn_reset_released", false},
                       {"resetAllButton", ":/images/btn_reset_pressed", false},
                       {"playPushButton", ":/images/play_unpressed", true},
                       {"playPushButton", ":/images/pause_unpressed", true},
                       {"originalPushButton", ":/images/bypass_unpressed", true},
                       {"originalPushButton", ":/images/bypass_pressed", true},
                       {"zoomPushButton", ":/images/zoom_unpressed", true},
                       {"zoomPushButton", ":/images/zoom_pressed", true}};
        for (const auto& b : buttons) {
            auto* button = child<QPushButton>(window, b.button);
            QVERIFY(button);
            const QSize shown = b.icon ? button->iconSize() : button->size();
            QCOMPARE(QImage(QLatin1String(b.image)).size(), shown);
            QCOMPARE(QImage(QLatin1String(b.image) + QStringLiteral("@2x")).size(), shown * 2);
        }
    }

    // The logo lies wholly in the band between the menu bar and the page, left of the tabs.
    void logoFitsItsSpace()
    {
        MainWindow* window = m_program->window();
        window->tabWidget()->setCurrentIndex(0);
        QApplication::processEvents();
        const QImage logo = QImage(QStringLiteral(":/images/logo")).convertToFormat(QImage::Format_ARGB32);
        QRect ink;
        int accent = 0;
        for (int y = 0; y < logo.height(); ++y) {
            for (int x = 0; x < logo.width(); ++x) {
                const QRgb c = logo.pixel(x, y);
                if (qAlpha(c) > 0)
                    ink |= QRect(x, y, 1, 1);
                accent += qAlpha(c) > 200 && qBlue(c) > qRed(c) + 80;
            }
        }
        QVERIFY(accent > 30);
        const QRect placed = ink.translated(5, 0);
        const QWidget* page = window->tabWidget()->currentWidget();
        const int top = window->menuBar()->geometry().bottom() + 1;
        const int bottom = page->mapTo(window, QPoint(0, 0)).y();
        const int right = window->tabWidget()->tabBar()->mapTo(window, QPoint(0, 0)).x();
        QVERIFY2(placed.top() >= top && placed.bottom() < bottom && placed.right() < right,
                 qPrintable(QStringLiteral("logo %1,%2 %3x%4; band %5..%6, tabs at %7")
                                .arg(placed.x())
                                .arg(placed.y())
                                .arg(placed.width())
                                .arg(placed.height())
                                .arg(top)
                                .arg(bottom)
                                .arg(right)));
        // And the window shows all of it.
        const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int shown = 0;
        for (int y = placed.top(); y <= placed.bottom(); ++y)
            for (int x = placed.left(); x <= placed.right(); ++x) {
                const QRgb c = shot.pixel(x, y);
                shown += qBlue(c) > qRed(c) + 80;
            }
        QVERIFY2(shown >= accent * 9 / 10, qPrintable(QStringLiteral("%1 of %2").arg(shown).arg(accent)));
    }

private:
    std::unique_ptr<AssembledProgram> m_program;
};

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
