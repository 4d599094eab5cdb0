// The lists of the preset manager's combo boxes open at their box, however many groups there are
// and whichever is current.
#include "model/Controller.h"
#include "presets/PresetsListDialog.h"
#include "presets/VLPresetsWidget.h"
#include "tests/app/AssembledProgram.h"
#include "tests/app/AssembledProgramTest.h"
#include "tests/support/EventWait.h"
#include "ui/MainWindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Fills the preset manager of the running program with groups, opens one of its combo boxes with a
// mouse click and compares where the list's window stands with where the box stands. Each data row
// carries only the object name by which its box is found, so the three boxes go through the same
// steps. The manager is looked up under the preset strip only after a click on the strip's button,
// and the groups are added only once it is exposed. Positions are compared in screen coordinates,
// because the list is a window of its own.
QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

class TestPresetManagerLists : public AssembledProgramTest
{
    Q_OBJECT
public:
    TestPresetManagerLists() : AssembledProgramTest(Cases::ShareOneEach) {}

private Q_SLOTS:
    void listsOpenAtTheirBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("CURRENT group") << "groupsComboBox";
        QTest::newRow("operation") << "operationComboBox";
        QTest::newRow("target group") << "operationRecipiantComboBox";
    }
    void listsOpenAtTheirBox()
    {
        QFETCH(QString, box);
        constexpr int Groups = 24;
        MainWindow* window = m_program->window();
        QVERIFY(openReadyOnGradingPage(*m_program, m_clip));
        auto* strip = window->findChild<VLPresetsWidget*>();
        QVERIFY(strip);
        QPushButton* manage = strip->manageButton();
        WindowMouse(manage).click(manage->rect().center());
        auto* manager = strip->findChild<PresetsListDialog*>();
        QVERIFY(manager);
        QVERIFY2(waitFor([&] { return manager->isVisible(); }, EventWaitMs),
                 waited("manager->isVisible()", EventWaitMs));
        QVERIFY(QTest::qWaitForWindowExposed(manager));
        for (int i = 0; i < Groups; ++i)
            m_program->controller()->newPresetGroupFromUI(QStringLiteral("Group %1").arg(i + 1));
        auto* groups = manager->findChild<QComboBox*>(QStringLiteral("groupsComboBox"));
        // Strictly more than 24: the wait ends only when the box holds an entry besides as many as
        // were added here.
        QVERIFY2(waitFor([&] { return groups->count() > Groups; }, EventWaitMs),
                 waited("groups->count() > Groups", EventWaitMs));

        // The last entry current: a list laid over the box would have every other one above it.
        auto* opened = manager->findChild<QComboBox*>(box);
        QVERIFY(opened);
        opened->setCurrentIndex(opened->count() - 1);
        WindowMouse(opened).click(opened->rect().center());
        QWidget* list = opened->view()->window();
        QVERIFY2(waitFor([&] { return list->isVisible(); }, EventWaitMs),
                 waited("list->isVisible()", EventWaitMs));
        // Both rectangles are read while the list is still up. It is hidden before the check,
        // since a failed QVERIFY2 returns at once and would leave it open.
        const QRect at = globalRect(opened);
        const QRect shown = list->frameGeometry();
        opened->hidePopup();
        // Its near edge is at the box: below it, over it, or above it.
        constexpr int Slack = 4;
        // With the box at y 100..124, an edge from 96 to 128 counts as near. A list at 125..400
        // passes by its top, one at -200..99 by its bottom, and one at -200..140 fails.
        const auto near = [&](int y) { return y >= at.top() - Slack && y <= at.bottom() + Slack; };
        QVERIFY2(near(shown.top()) || near(shown.bottom()),
                 qPrintable(QStringLiteral("box at y %1..%2, list at y %3..%4")
                                .arg(at.top())
                                .arg(at.bottom())
                                .arg(shown.top())
                                .arg(shown.bottom())));
    }
};

QTEST_MAIN(TestPresetManagerLists)
#include "tst_presetmanagerlists.moc"
