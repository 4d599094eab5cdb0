#pragma once

#include <Qt>

namespace Velora {

// Item-data roles of every list of the program. The numbers are fixed: role 257 travels inside
// drag-and-drop data between lists, so a renumbering would break drops. Role 256 is not used.
enum ListItemRole : int
{
    SourcePathRole = Qt::UserRole + 1, // 257, QString: the absolute path (a folder on volume rows)
    AssetIdRole = 258,                 // QByteArray: MD5 of the path's UTF-8, 16 raw bytes
    SequenceItemIdRole = 259,          // QByteArray: the clip's UUID text, with braces
    ModifiedTextRole = 260,            // QString: "yyyy-MM-dd HH:mm:ss"
    FavoriteRole = 261,                // bool
    FrameCountRole = 262,              // int
    StartingPointRole = 263,           // uint
    EndingPointRole = 264,             // uint
    RenderStatusRole = 265,            // int, -1 while queued
    OutputPathRole = 266,              // QString
    PresetNumberRole = 267,            // int
    PresetIdRole = 268,                // QByteArray: UUID text, empty when none is applied
    PresetNameRole = 269,              // QString
    StockNameRole = 270,               // QString
    StockAmountRole = 271,             // int, percent
    CurveAmountRole = 272,             // int, percent
    GrainAmountRole = 273,             // int, percent
    GrainScaleRole = 274,              // QString
    SaturationRole = 275,              // float
    LevelsBlackRole = 276,             // int, times 100, truncated
    LevelsMidRole = 277,
    LevelsWhiteRole = 278,
    LowWheelRadiusRole = 279, // double
    LowWheelThetaRole = 280,
    MidWheelRadiusRole = 281,
    MidWheelThetaRole = 282,
    HighWheelRadiusRole = 283,
    HighWheelThetaRole = 284,
    LiftRole = 285, // int: (value - 1) times 100, truncated
    GammaRole = 286,
    GainRole = 287,
    DeletePressedRole = 288, // bool
    RenamePressedRole = 289, // bool
    OutputFileRole = 290,    // QString: the movie file or sequence folder of the last run
    NoticeRole = 291,        // QString: what a finished export said of its source, empty when nothing
};

static_assert(SourcePathRole == 257 && RenamePressedRole == 289, "the role numbers are fixed");

} // namespace Velora
