#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTreeWidget>
#include <QUrl>

class QMimeData;

namespace Velora {

class SequenceItem;

// The clips of the project. The list never changes itself: drops and deletions become requests
// (the signals, wired to the Controller), and the rows follow what the Controller reports back.
class VLShotListWidget : public QTreeWidget
{
    Q_OBJECT
public:
    // The drag format of Qt's item views, the media list's own rows.
    static const char* const ItemModelFormat;
    // A count and that many URLs, from other windows of the program; only read.
    static const char* const WindowsFormat;

    explicit VLShotListWidget(QWidget* parent = nullptr);

Q_SIGNALS:
    void notifyGroupOfCommands(bool beginning);
    void shotDropInsideShotList(const QString& path, bool toCheck);
    // The clip's UUID text.
    void shotSelectedForDeletion(const QByteArray& sequenceItemId);

public Q_SLOTS:
    // A new row goes to position, the clip's place in the project (at the end when out of
    // range); a deletion finds its row by the clip's UUID.
    void shotListChanged(Velora::SequenceItem* item, bool toDelete, int position = -1);
    void fullReset();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static bool hasAcceptedFormat(const QMimeData* data);
    // Files already tested by the folder scanner: added unchecked.
    void internalDrop(const QList<QUrl>& urls);
    // Files and folders from other programs: every file below a folder, added checked.
    void externalDrop(const QList<QUrl>& urls);
    // One request per path, bracketed as one undo step when the drop carried several URLs.
    void requestAdds(int droppedUrls, const QStringList& paths, bool toCheck);
};

} // namespace Velora
