#pragma once

#include "media/MetadataManager.h"
#include "tests/app/AssembledProgram.h"
#include "tests/support/TestClips.h"

#include <QObject>
#include <QTest>

#include <memory>

namespace Velora::Test {

// The fixture of the test programs that drive the assembled program: its start-up checks and the
// test clip once; for programs of one assembly a case, that assembly, made the active window,
// before each case and torn down after it.
class AssembledProgramTest : public QObject
{
    Q_OBJECT
public:
    enum class Cases
    {
        MakeTheirOwn,
        ShareOneEach
    };
    explicit AssembledProgramTest(Cases cases) : m_cases(cases) {}

protected Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(AssembledProgram::prepare());
        m_clip = TestClips::h264Silent();
        QVERIFY(!m_clip.isEmpty());
    }
    // The metadata service's lookups log from the thread pool: they must end before the test's
    // logger does.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }
    void init()
    {
        if (m_cases != Cases::ShareOneEach)
            return;
        m_program = std::make_unique<AssembledProgram>();
        QVERIFY(activate(m_program->window()));
    }
    void cleanup() { m_program.reset(); }

protected:
    QString m_clip;
    // The case's assembly, with Cases::ShareOneEach.
    std::unique_ptr<AssembledProgram> m_program;

private:
    const Cases m_cases;
};

} // namespace Velora::Test
