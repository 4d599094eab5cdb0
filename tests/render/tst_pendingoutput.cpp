// An export's output while it is written: under a temporary name of ours until it is complete,
// then under its own name without replacing anything the user did not let it replace; and the
// clean-up of what a killed run left, which removes ours and nothing of the user's.
#include "records/OwnTemporaryName.h"
#include "render/ExportNaming.h"
#include "render/PendingOutput.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Velora;
using Velora::Test::TestEnvironment;

namespace {

// No process has this id: kill(2) answers that none runs.
constexpr qint64 EndedProcess = 2147483646;

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// A temporary name of ours as a run of that process would have made it.
QString temporaryOf(const QString& target, qint64 pid, const QString& random = QStringLiteral("a1B2c3"))
{
    return target + OwnTemporaryName::RenderMark + QString::number(pid) + QLatin1Char('-') + random;
}

} // namespace

class TestPendingOutput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A movie is written under a name of ours; it takes its own only when published, and
    // replaces a file there only when overwriting is allowed, a folder never.
    void moviePublishing_data()
    {
        QTest::addColumn<QString>("there"); // what has the movie's name before: "", "file", "folder"
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("published");
        QTest::newRow("free name") << "" << false << true;
        QTest::newRow("free name, overwriting") << "" << true << true;
        QTest::newRow("a file, overwriting off") << "file" << false << false;
        QTest::newRow("a file, overwriting") << "file" << true << true;
        QTest::newRow("a folder, overwriting") << "folder" << true << false;
    }
    void moviePublishing()
    {
        QFETCH(QString, there);
        QFETCH(bool, replace);
        QFETCH(bool, published);
        const QString folder =
            TestEnvironment::scratchFolder(QStringLiteral("movie %1").arg(QTest::currentDataTag()));
        const QString movie = folder + QStringLiteral("/A001.mov");
        if (there == "file")
            QVERIFY(write(movie, "the user's"));
        if (there == "folder")
            QVERIFY(QDir().mkpath(movie));
        {
            PendingOutput output;
            QVERIFY(output.create(movie, PendingOutput::Kind::Movie));
            QVERIFY(output.path().startsWith(movie + OwnTemporaryName::RenderMark));
            QVERIFY(write(output.path(), "the export"));
            // Until published, the name holds what it held.
            QCOMPARE(contents(movie), there == "file" ? QByteArray("the user's") : QByteArray());
            QCOMPARE(output.publish(replace), published);
            if (!published)
                QVERIFY(!output.failure().isEmpty());
        }
        // A temporary that did not take its name goes with its output.
        QCOMPARE(entries(folder), QStringList{"A001.mov"});
        if (there == "folder")
            QVERIFY(QFileInfo(movie).isDir());
        else
            QCOMPARE(contents(movie), published ? QByteArray("the export") : QByteArray("the user's"));
    }

    // A name as long as a file name can be still has room for a temporary of it beside it,
    // cut, and the output takes its whole name; a killed one is still found.
    void longestNameFits()
    {
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("long name"));
        const QString movie =
            folder + QLatin1Char('/') + QString(251, QLatin1Char('n')) + QStringLiteral(".mov");
        PendingOutput output;
        QVERIFY2(output.create(movie, PendingOutput::Kind::Movie), qPrintable(output.failure()));
        QVERIFY(write(output.path(), "the export"));
        QVERIFY(output.publish(false));
        QCOMPARE(contents(movie), QByteArray("the export"));
        const QString killed =
            OwnTemporaryName::prefixFor(QFileInfo(movie).fileName(), OwnTemporaryName::RenderMark);
        QVERIFY(write(temporaryOf(folder + QLatin1Char('/') + killed, EndedProcess), "bytes"));
        QCOMPARE(PendingOutput::removeStale(folder), 1);
        QCOMPARE(entries(folder), QStringList{QFileInfo(movie).fileName()});
    }

    // A sequence is written into a folder of ours. It takes its name when that is free; into a
    // folder of that name only when overwriting is allowed, and then only the earlier export's
    // pictures are replaced, never anything else there.
    void sequencePublishing()
    {
        const QString destination = TestEnvironment::scratchFolder(QStringLiteral("sequence"));
        const ExportNaming naming(destination, QStringLiteral("A001.MXF"));
        const QString folder = naming.imageSequenceFolder();
        const auto writeSequence = [&](PendingOutput& output, const QByteArray& text, int frames) {
            if (!output.create(folder, PendingOutput::Kind::Sequence, naming.sequenceFiles()))
                return false;
            for (int frame = 0; frame < frames; ++frame) {
                const QString pattern = naming.imageFilePattern(output.path());
                if (!write(ExportNaming::imageFileName(pattern, frame), text))
                    return false;
            }
            return true;
        };
        {
            PendingOutput first;
            QVERIFY(writeSequence(first, "first", 3));
            QVERIFY(!QFileInfo::exists(folder));
            QVERIFY(first.publish(false));
        }
        QCOMPARE(entries(folder), (QStringList{"A001.000000.tiff", "A001.000001.tiff", "A001.000002.tiff"}));
        QVERIFY(write(folder + "/notes.txt", "the user's"));
        QVERIFY(write(folder + "/A001.final.tiff", "the user's"));
        QVERIFY(QDir().mkpath(folder + "/keep"));
        QVERIFY(write(folder + "/keep/A001.000002.tiff", "the user's"));

        // Overwriting off: a folder that came during the run stays as it is.
        {
            PendingOutput second;
            QVERIFY(writeSequence(second, "second", 2));
            QVERIFY(!second.publish(false));
            QVERIFY(second.failure().contains(QDir::toNativeSeparators(folder)));
        }
        QCOMPARE(contents(folder + "/A001.000002.tiff"), QByteArray("first"));
        QCOMPARE(entries(destination), QStringList{"A001"});

        // Overwriting: the earlier export's pictures give way to the new ones, the rest stays.
        {
            PendingOutput third;
            QVERIFY(writeSequence(third, "third", 2));
            QVERIFY(third.publish(true));
        }
        QCOMPARE(entries(destination), QStringList{"A001"});
        QCOMPARE(entries(folder), (QStringList{"A001.000000.tiff", "A001.000001.tiff", "A001.final.tiff",
                                               "keep", "notes.txt"}));
        QCOMPARE(contents(folder + "/A001.000001.tiff"), QByteArray("third"));
        QCOMPARE(contents(folder + "/notes.txt"), QByteArray("the user's"));
        QCOMPARE(contents(folder + "/keep/A001.000002.tiff"), QByteArray("the user's"));
    }

    // What a killed run leaves is removed at the next run, and only that: names of ours whose
    // process has ended, regular files, and folders with only their own pictures in them.
    void staleTemporaries()
    {
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("stale"));
        const QString killedMovie = temporaryOf(QStringLiteral("A001.mov"), EndedProcess);
        const QString killedSequence = temporaryOf(QStringLiteral("A002"), EndedProcess);
        const QString killedWithNotes =
            temporaryOf(QStringLiteral("A003"), EndedProcess, QStringLiteral("Zz9Yy8"));
        const QString running = temporaryOf(QStringLiteral("A004.mov"), 1);
        const QStringList userFiles{"A001.mov",
                                    "A001.mov.backup",
                                    "A001.mov.velora-render-",
                                    "A001.mov.velora-render-12-abc",
                                    "A001.mov.velora-render-x12-abcdef",
                                    "A001.mov.velora-render-0-abcdef",
                                    "A001.mov.velora-save-x",
                                    "A001.velora-render-7-abcdef.mov"};
        for (const QString& name : userFiles + QStringList{killedMovie, running})
            QVERIFY(write(folder + QLatin1Char('/') + name, "bytes"));
        QVERIFY(QDir().mkpath(folder + QLatin1Char('/') + killedSequence));
        QVERIFY(write(folder + QLatin1Char('/') + killedSequence + "/A002.000000.tiff", "picture"));
        QVERIFY(QDir().mkpath(folder + QLatin1Char('/') + killedWithNotes));
        QVERIFY(write(folder + QLatin1Char('/') + killedWithNotes + "/A003.000000.tiff", "picture"));
        QVERIFY(write(folder + QLatin1Char('/') + killedWithNotes + "/notes.txt", "the user's"));
        // A link of our name points at the user's file: neither goes.
        const QString link = temporaryOf(QStringLiteral("A005.mov"), EndedProcess);
        QVERIFY(QFile::link(folder + "/A001.mov", folder + QLatin1Char('/') + link));

        QCOMPARE(PendingOutput::removeStale(folder), 2);
        QStringList expected = userFiles + QStringList{running, killedWithNotes, link};
        expected.sort();
        QCOMPARE(entries(folder), expected);
        QCOMPARE(entries(folder + QLatin1Char('/') + killedWithNotes), QStringList{"notes.txt"});
        QCOMPARE(contents(folder + "/A001.mov"), QByteArray("bytes"));
    }
};

QTEST_GUILESS_MAIN(TestPendingOutput)
#include "tst_pendingoutput.moc"
