#pragma once

namespace Velora {

// One emulated film stock: the name the user sees and the code kept in settings, files and
// data-file names.
struct FilmStock
{
    const char* displayName;
    const char* code;
    bool blackAndWhite;
};

// Every stock, in the order the grading panel lists them. The installation's data files and
// the stock table are both made from this list.
inline constexpr FilmStock FilmStockTable[] = {
    {"KD 5207 Vis3", "5207", false},
    {"KD 5213 Vis3", "5213", false},
    {"FJ 8543 VD", "8543", false},
    {"FJ 8553 ET", "8553", false},
    {"FJ 8563 RL", "8563", false},
    {"FJ Ast 100", "FujiAstia100", false},
    {"FJ Prov 100", "FujiProvia100", false},
    {"FJ Velv 100", "FujiVelvia100", false},
    {"FJ Neo", "FujiNeopan", true},
    {"IL D400", "IlfordDelta400", true},
    {"IL D3200", "IlfordDelta3200", true},
    {"IL FN FP", "IlfordFP4", true},
    {"KD TMx 100", "KodakT-max", true},
    {"KD TrX 400", "KodakTriX", true},
    {"FJ H400 Pro", "FujiProH", false},
    {"FJ H160s Pro", "FujiPro160S", false},
    {"FJ SuperX 400", "FujiSuperia400", false},
    {"KD P400 Ptra", "KodakPortra", false},
    {"Plrd 600", "Polaroid", false},
};

inline constexpr int FilmStockCount = int(sizeof(FilmStockTable) / sizeof(FilmStockTable[0]));

// The stock a new grade starts from and that stands in for an unknown code: the table's first.
inline constexpr const FilmStock& DefaultFilmStock = FilmStockTable[0];

} // namespace Velora
