#pragma once

#include <QByteArray>
#include <QTest>

#include <utility>

namespace Velora::Test {

// How long a test waits at most for an event it needs (a signal, a row, a file, a frame). A wait
// ends as soon as its event comes, so a cap costs nothing on a machine that keeps up; each is set
// for one loaded several times over its cores.
// An answer of the Model, a view or a dialog: a command, its notification and a repaint.
constexpr int ModelAnswerMs = 30000;
// Exports, and set-ups that compile the grading programs (software GL takes seconds for each).
constexpr int EventWaitMs = 120000;

// Processes events until done() holds or capMs have passed; true when it held. A wait that fails
// ends there: QTRY_* waits as long again to tell how late the event would have come.
template <typename Predicate> [[nodiscard]] bool waitFor(Predicate&& done, int capMs)
{
    return QTest::qWaitFor(std::forward<Predicate>(done), capMs);
}

// What a failed wait says, for QVERIFY2: what it waited for, and how long.
inline QByteArray waited(const char* what, int capMs)
{
    return QByteArray("waited ") + QByteArray::number(capMs / 1000) + " s for: " + what;
}

} // namespace Velora::Test
