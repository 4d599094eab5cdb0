#pragma once

#include <QFileSystemModel>

namespace Velora {

// The folder view's model: every folder, and the files whose names carry a clip extension.
class VLFileModel : public QFileSystemModel
{
    Q_OBJECT
public:
    explicit VLFileModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QModelIndex setRootPath(const QString& path);
};

} // namespace Velora
