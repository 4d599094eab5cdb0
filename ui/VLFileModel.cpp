/*
 * Sets up a file system model that lists folders and clip files, and leaves the answering of data
 * requests to QFileSystemModel.
 */
#include "ui/VLFileModel.h"

#include "records/ListItemRole.h"

#include <QDebug>

namespace Velora {

// This equality lets data() pass the path role straight to the base class, with no case of its
// own.
static_assert(int(SourcePathRole) == int(QFileSystemModel::FilePathRole),
              "the folder view answers the path role like every other list");

VLFileModel::VLFileModel(QObject* parent) : QFileSystemModel(parent)
{
    setFilter(QDir::Files | QDir::AllDirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    setNameFilters({"*.mov", "*.MOV", "*.mp4",  "*.MP4",  "*.mts",  "*.MTS",  "*.avi", "*.AVI",
                    "*.m4v", "*.M4V", "*.mpeg", "*.MPEG", "*.mxf",  "*.MXF",  "*.r3d", "*.R3D",
                    "*.3gp", "*.3GP", "*.mpeg", "*.MPEG", "*.mt2s", "*.MT2S", "*.mpg", "*.MPG"});
    // Files that match no pattern are hidden instead of greyed out; AllDirs exempts folders from
    // the patterns.
    setNameFilterDisables(false);
    QFileSystemModel::setRootPath(QString());
}

QVariant VLFileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    return QFileSystemModel::data(index, role);
}

QModelIndex VLFileModel::setRootPath(const QString& path)
{
    qDebug() << "VLFileModel::setRootPath:" << path;
    return QFileSystemModel::setRootPath(path);
}

} // namespace Velora
