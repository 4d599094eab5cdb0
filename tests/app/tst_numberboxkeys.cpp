// The undo and redo keys while a number box of the grading page has the focus: once the box
// holds nothing being typed they undo and redo the grade as the Edit menu does; while the user
// types they stay the box's own.
#include "tests/app/AssembledProgram.h"
#include "tests/app/AssembledProgramTest.h"
#include "tests/support/EventWait.h"
#include "ui/MainWindow.h"
#include "ui/VLFilmSettings.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QSlider>
#include <QTest>
#include <QWindow>

using namespace Velora;
using namespace Velora::Test;

class TestNumberBoxKeys : public AssembledProgramTest
{
    Q_OBJECT
public:
    TestNumberBoxKeys() : AssembledProgramTest(Cases::ShareOneEach) {}

private Q_SLOTS:
    void undoAndRedoKeysInANumberBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("tab");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("redoModifiers");
        QTest::addColumn<int>("redoKey");
        const int ctrl = int(Qt::ControlModifier);
        const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("exposure, Tab, Ctrl+Y") << "expDisplay"
                                               << "expAmount"
                                               << "0.75" << true << 7500 << ctrl << int(Qt::Key_Y);
        QTest::newRow("stock strength, Enter, Ctrl+Shift+Z")
            << "lutDisplay"
            << "lutAmount"
            << "40" << false << 40 << ctrlShift << int(Qt::Key_Z);
        QTest::newRow("saturation, Enter, Ctrl+Y") << "saturationDisplay"
                                                   << "saturationAmount"
                                                   << "0.29" << false << 29 << ctrl << int(Qt::Key_Y);
    }
    void undoAndRedoKeysInANumberBox()
    {
        QFETCH(QString, box);
        QFETCH(QString, slider);
        QFETCH(QString, typed);
        QFETCH(bool, tab);
        QFETCH(int, step);
        QFETCH(int, redoModifiers);
        QFETCH(int, redoKey);
        MainWindow* window = m_program->window();
        QVERIFY(openReadyOnGradingPage(*m_program, m_clip));
        auto* typedBox = child<QAbstractSpinBox>(window, qPrintable(box));
        auto* typedSlider = child<QSlider>(window, qPrintable(slider));
        QVERIFY(typedBox && typedSlider);
        const int before = typedSlider->value();
        QWindow* keys = window->windowHandle();

        typeInto(typedBox, typed);
        QTest::keyClick(keys, tab ? Qt::Key_Tab : Qt::Key_Enter);
        QVERIFY2(waitFor([&] { return typedSlider->value() == step; }, EventWaitMs),
                 waited("typedSlider->value() == step", EventWaitMs));
        // The focus stays in a number box, with nothing being typed in it.
        QVERIFY(qobject_cast<QAbstractSpinBox*>(QApplication::focusWidget()));

        QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(waitFor([&] { return typedSlider->value() == before; }, EventWaitMs),
                 waited("typedSlider->value() == before", EventWaitMs));
        QTest::keyClick(keys, Qt::Key(redoKey), Qt::KeyboardModifiers(redoModifiers));
        QVERIFY2(waitFor([&] { return typedSlider->value() == step; }, EventWaitMs),
                 waited("typedSlider->value() == step", EventWaitMs));

        // While a value is being typed the keys are the box's: the grade keeps its last step.
        typeInto(typedBox, QStringLiteral("1"));
        QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(keys, Qt::Key_Escape);
        QCOMPARE(typedSlider->value(), step);
    }
};

QTEST_MAIN(TestNumberBoxKeys)
#include "tst_numberboxkeys.moc"
