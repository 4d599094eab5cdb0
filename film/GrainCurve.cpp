/*
 * Decodes a stock's grain curve from the bytes FilmStockHelper reads into floats the object owns.
 */
#include "film/GrainCurve.h"

#include "film/FilmStockHelper.h"

#include <new>

namespace Velora {

bool GrainCurve::load()
{
    const std::unique_ptr<QByteArray> contents(FilmStockHelper::instance()->readGrainCurve(m_stockCode));
    if (!contents)
        return false;
    float* curve = new (std::nothrow) float[Entries * 3];
    if (!curve)
        return false;
    for (int i = 0; i < Entries * 3; ++i)
        curve[i] = FilmStockHelper::littleEndianFloat(contents->constData() + i * 4);
    // Replaced only after decoding, so a failed load keeps the earlier curve.
    m_curveData.reset(curve);
    return true;
}

} // namespace Velora
