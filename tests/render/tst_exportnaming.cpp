/*
 * Checks how export paths are built from a destination folder and a clip's file name, and how an
 * output that would land on its own source is recognised. The name tests are table-driven: a _data
 * method fills the rows and the method of the same name runs once per row, so a new case needs
 * only a row. The paths in those rows are compared as text, while the last test works on real
 * files in a scratch folder.
 */
#include "render/ExportNaming.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Velora;
using Velora::Test::TestEnvironment;

namespace {

// Leaves an empty file at the path. QVERIFY returns from the function it stands in, so a failed
// open ends this helper only: the calling test runs on, already marked as failed.
void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestExportNaming : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("movie");
        QTest::addColumn<QString>("pattern");
        // The picture files get a folder of their own named after the clip, and %1 stays in the
        // pattern for the frame number.
        QTest::newRow("plain") << "/out"
                               << "A001.MXF"
                               << "/out/A001.MXF"
                               << "/out/A001.mov"
                               << "/out/A001/A001.%1.tiff";
        QTest::newRow("closing slash") << "/out/"
                                       << "A001.MXF"
                                       << "/out/A001.MXF"
                                       << "/out/A001.mov"
                                       << "/out/A001/A001.%1.tiff";
        QTest::newRow("several dots") << "/out"
                                      << "shot.final.MXF"
                                      << "/out/shot.final.MXF"
                                      << "/out/shot.final.mov"
                                      << "/out/shot.final/shot.final.%1.tiff";
        // Cutting the whole path at its last dot would give "/my.mov".
        QTest::newRow("no extension, dotted folder") << "/my.exports"
                                                     << "clip"
                                                     << "/my.exports/clip"
                                                     << "/my.exports/clip.mov"
                                                     << "/my.exports/clip/clip.%1.tiff";
    }
    void names()
    {
        QFETCH(QString, destination);
        QFETCH(QString, fileName);
        QFETCH(QString, output);
        QFETCH(QString, movie);
        QFETCH(QString, pattern);
        const ExportNaming naming(destination, fileName);
        QCOMPARE(naming.outputFilePath(true), output);
        // Without the file name the output path is the folder itself, which ends in exactly one
        // slash whether or not the destination was given with one: "/out" and "/out/" both give
        // "/out/".
        QCOMPARE(naming.outputFilePath(false), naming.destinationFolder());
        QVERIFY(naming.destinationFolder().endsWith('/') && !naming.destinationFolder().endsWith("//"));
        QCOMPARE(naming.movieFilePath(), movie);
        QCOMPARE(naming.imageFilePattern(), pattern);
    }

    void frameNumbersArePaddedToSixDigits_data()
    {
        QTest::addColumn<qint64>("frame");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << qint64(0) << "A001.000000.tiff";
        QTest::newRow("12") << qint64(12) << "A001.000012.tiff";
        QTest::newRow("999999") << qint64(999999) << "A001.999999.tiff";
        // Six digits are the least width and not a limit: a seventh digit is kept, never cut off.
        QTest::newRow("1234567") << qint64(1234567) << "A001.1234567.tiff";
    }
    void frameNumbersArePaddedToSixDigits()
    {
        QFETCH(qint64, frame);
        QFETCH(QString, name);
        QCOMPARE(ExportNaming::imageFileName("A001.%1.tiff", frame), name);
    }

    void outputOntoTheSourceIsDetected()
    {
        const QString folder = TestEnvironment::scratchFolder("same");
        touch(folder + "/clip.mov");
        const ExportNaming naming(folder, "clip.mov");
        QVERIFY(ExportNaming::isSameFile(naming.movieFilePath(), folder + "/clip.mov"));
        QVERIFY(ExportNaming::isSameFile(folder + "/./clip.mov", folder + "/clip.mov"));
        // Only the extension differs here: clip.MXF exports to clip.mov, which does not overwrite
        // its source.
        QVERIFY(!ExportNaming::isSameFile(ExportNaming(folder, "clip.MXF").movieFilePath(),
                                          folder + "/clip.MXF"));
        // The link gives the same file a second name, which a comparison of the path texts would
        // miss.
        QVERIFY(QFile::link(folder + "/clip.mov", folder + "/link.mov"));
        QVERIFY(ExportNaming::isSameFile(folder + "/link.mov", folder + "/clip.mov"));
    }
};

QTEST_GUILESS_MAIN(TestExportNaming)
#include "tst_exportnaming.moc"
