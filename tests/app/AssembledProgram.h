#pragma once

#include "app/SystemAssembly.h"
#include "gpu/OpenGLPreview.h"
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "records/AssetMetadata.h"
#include "records/ListItemRole.h"
#include "tests/support/EventWait.h"
#include "tests/support/PaintedTexts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WindowInput.h"
#include "ui/MainWindow.h"
#include "ui/VLFileExplorer.h"
#include "ui/VLFilmSettings.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QDir>
#include <QFileSystemModel>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

namespace Velora::Test {

// The program's own assembly inside the test process, torn down in the program's order.
class AssembledProgram
{
public:
    AssembledProgram()
    {
        m_assembly.assemble();
        // The start-up load of the autosave project comes 400 ms after the window, by a queued
        // call that the posted events then deliver.
        if (!QTest::qWaitForWindowExposed(window()))
            QTest::qFail("the main window was never exposed", __FILE__, __LINE__);
        if (!QTest::qWaitFor([this] { return !m_assembly.isStartupLoadPending(); }, EventWaitMs))
            QTest::qFail("the start-up load was never asked for", __FILE__, __LINE__);
        QCoreApplication::sendPostedEvents();
    }
    ~AssembledProgram()
    {
        m_assembly.deleteMainWindow();
        m_assembly.deleteController();
        m_assembly.deleteModel();
        m_assembly.shutdownPlatform();
    }
    AssembledProgram(const AssembledProgram&) = delete;
    AssembledProgram& operator=(const AssembledProgram&) = delete;

    // The program's identity and its start-up checks, which install the example presets, on
    // the test's data root (written first unless an earlier process of the test wrote it).
    static bool prepare(bool writeDataRoot = true)
    {
        SystemAssembly::setApplicationIdentity();
        QLocale::setDefault(QLocale::c());
        return (!writeDataRoot || TestEnvironment::writeDataRoot()) &&
               SystemAssembly::startupRefusal().isEmpty();
    }

    MainWindow* window() const { return m_assembly.mainWindow(); }
    Controller* controller() const { return m_assembly.controller(); }

private:
    QThread m_modelThread;
    SystemAssembly m_assembly{&m_modelThread};
};

// The window made the active one, as keyboard shortcuts and the focus need it.
inline bool activate(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

template <typename T> T* child(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

// One of the three pages, chosen with a click on its tab as the user does.
inline void clickTab(MainWindow* window, int index)
{
    QTabBar* bar = window->tabWidget()->tabBar();
    WindowMouse(bar).click(bar->tabRect(index).center());
    QVERIFY2(waitFor([&] { return window->tabWidget()->currentIndex() == index; }, EventWaitMs),
             waited("window->tabWidget()->currentIndex() == index", EventWaitMs));
}

// A clip put on the shot list and shown on the grading page, reached by its tab.
inline VLFilmSettings* showOnGradingPage(AssembledProgram& system, const QString& clip)
{
    constexpr int GradingPage = 1;
    clickTab(system.window(), GradingPage);
    system.controller()->shotToBeAddedToShotList(clip, true);
    return system.window()->findChild<VLFilmSettings*>();
}

// The clip shown on the grading page and ready for grading: its number boxes take typing and its
// preview has its grade. Null when it never gets there.
inline VLFilmSettings* openReadyOnGradingPage(AssembledProgram& system, const QString& clip)
{
    VLFilmSettings* page = showOnGradingPage(system, clip);
    auto* box = system.window()->findChild<QWidget*>(QStringLiteral("expDisplay"));
    if (!page || !box || !QTest::qWaitFor([&] { return box->isEnabled() && box->isVisible(); }, EventWaitMs))
        return nullptr;
    return QTest::qWaitFor([page] { return page->preview()->shaderProcessor() != nullptr; }, EventWaitMs)
               ? page
               : nullptr;
}

// A number box clicked into, all of it selected, and the text typed key by key.
inline void typeInto(QAbstractSpinBox* box, const QString& text)
{
    WindowMouse(box).click(box->rect().center());
    QVERIFY2(waitFor([&] { return box->hasFocus(); }, EventWaitMs), waited("box->hasFocus()", EventWaitMs));
    QWindow* keys = box->window()->windowHandle();
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text)
        QTest::keyClick(keys, c.toLatin1());
    QCOMPARE(box->text().trimmed(), text);
}

// A folder under the home folder opened in the clip browser as the user does: the home folder
// from the places, then the folder in the folder view.
inline void openFolderInBrowser(MainWindow* window, const QString& folder)
{
    VLFileExplorer* browser = window->fileExplorer();
    QTreeWidget* places = browser->volumeList();
    QTreeWidgetItem* home = browser->findVolumeItem(QDir::homePath());
    QVERIFY(home);
    WindowMouse(places->viewport()).click(places->visualItemRect(home).center());
    QTreeView* folders = browser->folderList();
    auto* files = static_cast<QFileSystemModel*>(folders->model());
    const QModelIndex shown = files->index(folder);
    QVERIFY2(waitFor([&] { return !folders->visualRect(shown).isEmpty(); }, EventWaitMs),
             waited("!folders->visualRect(shown).isEmpty()", EventWaitMs));
    WindowMouse(folders->viewport()).click(folders->visualRect(shown).center());
}

// The texts a list's delegate writes into a row.
inline QStringList rowTexts(QAbstractItemView* view, int row = 0)
{
    const QModelIndex index = view->model()->index(row, 0);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), view->visualRect(index).size());
    option.widget = view;
    PaintedTexts texts(option.rect.size());
    QPainter painter(&texts);
    view->itemDelegate()->paint(&painter, option, index);
    painter.end();
    return texts.texts();
}

// Whether the metadata of the clip of a list's first row is filled.
inline bool isFilled(QAbstractItemView* view)
{
    MetadataManager* service = MetadataManager::instance();
    const AssetMetadata* record =
        service->metadataForId(view->model()->index(0, 0).data(AssetIdRole).toByteArray());
    return record && service->isFilled(record);
}

// The picture as the screen shows it: the preview's viewport, read from the window.
inline QImage shownPicture(OpenGLPreview* preview)
{
    const QRect picture = preview->viewport();
    const qreal ratio = preview->devicePixelRatio();
    const int top = int(preview->height() * ratio) - (picture.y() + picture.height());
    return preview->screen()
        ->grabWindow(preview->winId(), int(picture.x() / ratio), int(top / ratio),
                     int(picture.width() / ratio), int(picture.height() / ratio))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace Velora::Test
