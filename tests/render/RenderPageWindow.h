#pragma once

#include "records/ListItemRole.h"
#include "render/VLRenderList.h"
#include "render/VLRenderer.h"
#include "tests/render/ExportHarness.h"
#include "tests/support/EventWait.h"
#include "tests/support/WindowInput.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

namespace Velora::Test {

inline void chooseFolderWhenAsked(const QString& folder)
{
    answerWhenShown<QFileDialog>([folder](QFileDialog* dialog) {
        // Set, not typed: typing opens the name completer, whose popup races the accept.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(folder);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// The render page in a window with a page tab bar, as the main window holds it.
struct PageWindow
{
    PageWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        tabs = new QTabBar;
        tabs->addTab("GRADE");
        tabs->addTab("RENDER");
        layout->addWidget(tabs);
        page = new VLRenderer;
        layout->addWidget(page);
        window.resize(1200, 700);
        window.show();
    }

    template <typename T> T* child(const char* name) const
    {
        return page->findChild<T*>(QLatin1String(name));
    }
    VLRenderList* queue() const { return page->renderList(); }
    QTreeWidgetItem* row(int i) const { return queue()->topLevelItem(i); }
    QRect rowRect(int i) const { return queue()->visualItemRect(row(i)); }
    WindowMouse mouse() const { return WindowMouse(queue()->viewport()); }
    QPushButton* button() const { return child<QPushButton>("renderClipsButton"); }
    // Queues the clips, browses to the destination (unless empty) and clicks the render button;
    // prepare runs before the click.
    bool startRun(const std::vector<std::unique_ptr<OwnedClip>>& clips, const QString& destination,
                  const std::function<void()>& prepare = {})
    {
        if (!QTest::qWaitForWindowExposed(&window, EventWaitMs))
            return false;
        for (const auto& owned : clips) {
            if (!owned->asset)
                return false;
            queue()->shotListChanged(&owned->item, false);
        }
        if (prepare)
            prepare();
        // No destination keeps the page's current one.
        if (!destination.isEmpty()) {
            chooseFolderWhenAsked(destination);
            child<QPushButton>("browseButton")->click();
        }
        clickRender(clips);
        return true;
    }
    // Clicks the render button of a queue that holds the clips already.
    void clickRender(const std::vector<std::unique_ptr<OwnedClip>>& clips)
    {
        answerWith(clips);
        WindowMouse(button()).click(button()->rect().center());
    }
    // Clips of the queue as the Controller hands them over: the items of the UUIDs asked for.
    void answerWith(const std::vector<std::unique_ptr<OwnedClip>>& clips)
    {
        // One answer a run, also when a window serves several runs.
        QObject::disconnect(answer);
        answer = QObject::connect(
            page, &VLRenderer::getSequenceItemsFromUuids, page, [&clips, this](QList<QByteArray>* ids) {
                auto* items = new QList<const SequenceItem*>;
                for (const QByteArray& id : *ids) {
                    for (const auto& clip : clips) {
                        if (clip->item.getUuid().toByteArray() == id)
                            *items << &clip->item;
                    }
                }
                delete ids;
                QMetaObject::invokeMethod(
                    page,
                    [this, items] {
                        page->itemsReadyToBeRendered(items);
                        buttonTextDuringRun = page->findChild<QPushButton*>("renderClipsButton")->text();
                        tabsEnabledDuringRun = tabs->isEnabled();
                        sideEnabledDuringRun = page->findChild<QWidget*>("sideContainer")->isEnabled();
                        selectionDuringRun = queue()->selectionMode();
                        statusesAtStart.clear();
                        for (int i = 0; i < queue()->topLevelItemCount(); ++i)
                            statusesAtStart << row(i)->data(0, RenderStatusRole).toInt();
                    },
                    Qt::QueuedConnection);
            });
    }

    QWidget window;
    QMetaObject::Connection answer;
    QTabBar* tabs;
    VLRenderer* page;
    // The controls as the run left them when it had just started.
    QString buttonTextDuringRun;
    bool tabsEnabledDuringRun = true;
    bool sideEnabledDuringRun = true;
    QAbstractItemView::SelectionMode selectionDuringRun = QAbstractItemView::ExtendedSelection;
    // Every row's status just after the run started.
    QList<int> statusesAtStart;
};

} // namespace Velora::Test
