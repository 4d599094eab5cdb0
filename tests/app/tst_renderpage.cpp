// The render page inside the assembled program, as a new user meets it: the first export goes
// into the movies folder, which a new account does not have yet; a cancel leaves the window
// answering while the job stops.
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "records/ListItemRole.h"
#include "render/RenderStatus.h"
#include "render/VLRenderList.h"
#include "render/VLRenderer.h"
#include "tests/app/AssembledProgram.h"
#include "tests/app/DialogAnswers.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/TestEnvironment.h"
#include "ui/MainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace Velora;
using namespace Velora::Test;

namespace {

int status(const QTreeWidgetItem* row)
{
    return row->data(0, RenderStatusRole).toInt();
}

// The clip in the shot list and the render page shown with its row.
VLRenderer* renderPageWith(AssembledProgram& program, const QString& clip)
{
    program.controller()->shotToBeAddedToShotList(clip, true);
    MainWindow* window = program.window();
    QTabBar* bar = window->tabWidget()->tabBar();
    WindowMouse(bar).click(bar->tabRect(2).center());
    VLRenderer* page = window->renderPage();
    if (!QTest::qWaitFor([&] { return page->renderList()->topLevelItemCount() == 1 && page->isVisible(); },
                         EventWaitMs))
        return nullptr;
    return page;
}

QPushButton* renderButton(VLRenderer* page)
{
    return page->findChild<QPushButton*>(QStringLiteral("renderClipsButton"));
}

QString movieOf(const QString& folder, const QString& clip)
{
    return folder + QLatin1Char('/') + QFileInfo(clip).completeBaseName() + QStringLiteral(".mov");
}

} // namespace

class TestRenderPageInProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(AssembledProgram::prepare());
        m_movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        ClipFactory::Clip clip;
        clip.frames = 300;
        clip.audio = false;
        m_long = ClipFactory::make(TestEnvironment::scratchFolder(QStringLiteral("clips")),
                                   QStringLiteral("long"), clip);
        QVERIFY(!m_long.isEmpty());
        clip.frames = 1500;
        m_longer = ClipFactory::make(TestEnvironment::scratchFolder(QStringLiteral("clips")),
                                     QStringLiteral("longer"), clip);
        QVERIFY(!m_longer.isEmpty());
        clip.frames = 5;
        m_short = ClipFactory::make(TestEnvironment::scratchFolder(QStringLiteral("clips")),
                                    QStringLiteral("short"), clip);
        QVERIFY(!m_short.isEmpty());
    }
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    void firstMovieGoesIntoANewMoviesFolder()
    {
        QVERIFY(!QFileInfo::exists(m_movies) || QDir(m_movies).removeRecursively());
        AssembledProgram program;
        VLRenderer* page = renderPageWith(program, m_short);
        QVERIFY(page);
        QCOMPARE(page->findChild<QComboBox*>(QStringLiteral("destinationPathsComboBox"))->currentText(),
                 m_movies);
        QPushButton* button = renderButton(page);
        WindowMouse(button).click(button->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(page->isRendering(), EventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isRendering(), 180000);
        const QTreeWidgetItem* row = page->renderList()->topLevelItem(0);
        QCOMPARE(status(row), int(RenderStatus::Done));
        const QJsonObject probe = MovieProbe::probe(movieOf(m_movies, m_short));
        QCOMPARE(MovieProbe::stream(probe, "video").value("nb_read_frames").toString(), QStringLiteral("5"));
    }

    void cancelLeavesTheWindowAnswering()
    {
        AssembledProgram program;
        VLRenderer* page = renderPageWith(program, m_long);
        QVERIFY(page);
        QPushButton* button = renderButton(page);
        WindowMouse(button).click(button->rect().center());
        const QTreeWidgetItem* row = page->renderList()->topLevelItem(0);
        QTRY_VERIFY_WITH_TIMEOUT(status(row) > 0, EventWaitMs);
        QString textWhileStopping;
        QTimer::singleShot(0, button, [&] { textWhileStopping = button->text(); });
        WindowMouse(button).click(button->rect().center());
        QCOMPARE(button->text(), QStringLiteral("Canceling..."));
        QVERIFY(page->isRendering());
        QTRY_VERIFY_WITH_TIMEOUT(!page->isRendering(), EventWaitMs);
        QCOMPARE(textWhileStopping, QStringLiteral("Canceling..."));
        QCOMPARE(button->text(), QStringLiteral("Render Clips"));
        QCOMPARE(status(row), int(RenderStatus::Queued));
        QVERIFY(!QFileInfo::exists(movieOf(m_movies, m_long)));
    }

    // Closing during a render says that it stops the render and what stays on the disk, and
    // lets the user keep the window; once closed, no part of the movie is left.
    void closingDuringARenderAsksFirst()
    {
        {
            AssembledProgram program;
            MainWindow* window = program.window();
            VLRenderer* page = renderPageWith(program, m_longer);
            QVERIFY(page);
            QPushButton* button = renderButton(page);
            WindowMouse(button).click(button->rect().center());
            const QTreeWidgetItem* row = page->renderList()->topLevelItem(0);
            QTRY_VERIFY_WITH_TIMEOUT(status(row) > 0, EventWaitMs);

            QString title;
            QString text;
            answerMessageBox(QMessageBox::Cancel, &title, &text);
            QVERIFY(!window->close());
            QCOMPARE(title, QStringLiteral("Render running"));
            QVERIFY2(text.contains(QDir::toNativeSeparators(m_movies)), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("the movie being rendered is deleted")), qPrintable(text));
            QVERIFY(window->isVisible());
            QVERIFY(page->isRendering());
            const int reached = status(row);
            QTRY_VERIFY_WITH_TIMEOUT(status(row) > reached, EventWaitMs);

            // Then the unsaved shot list's question, as before.
            answerWhenShown<QMessageBox>([](QMessageBox* box) {
                QAbstractButton* close = box->button(QMessageBox::Close);
                WindowMouse(close).click(close->rect().center());
                answerMessageBox(QMessageBox::No);
            });
            QVERIFY(window->close());
            QVERIFY(!window->isVisible());
        }
        QVERIFY(!QFileInfo::exists(movieOf(m_movies, m_long)));
        const QStringList left = QDir(m_movies).entryList({QStringLiteral("*long*")},
                                                          QDir::AllEntries | QDir::Hidden | QDir::System);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }

private:
    QString m_movies;
    QString m_long;
    QString m_longer;
    QString m_short;
};

QTEST_MAIN(TestRenderPageInProgram)
#include "tst_renderpage.moc"
