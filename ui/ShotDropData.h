#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <optional>

namespace Velora {

// The clip URLs carried by the data of a drop on the shot list. Any X client can offer such
// data, so only what the program's own lists write is read.
class ShotDropData
{
public:
    // Qt's item-view drag data: per cell a row, a column and its roles. The local file URLs of
    // role 257; a truncated cell ends the reading. Nothing (the drop is refused) when a role holds
    // a type the lists never set (only text and bytes): reading one would build any type the
    // stream names, pictures and user types among them.
    static std::optional<QList<QUrl>> urlsFromItemModelData(const QByteArray& data);
    // A count and that many URLs; reading stops early where the data end.
    static QList<QUrl> urlsFromWindowsData(const QByteArray& data);
};

} // namespace Velora
