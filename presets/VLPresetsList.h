#pragma once

#include <QByteArray>
#include <QListWidget>

namespace Velora {

// The row of preset tiles in the presets strip. Tiles change only through the strip, which
// mirrors what the Controller reports.
class VLPresetsList : public QListWidget
{
    Q_OBJECT
public:
    explicit VLPresetsList(QWidget* parent = nullptr);

    // The first tile of that preset id, or null.
    QListWidgetItem* findPresetItem(const QByteArray& uuid) const;
    void removePresetItem(const QByteArray& uuid);
    void renamePresetItem(const QByteArray& uuid, const QString& name);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace Velora
