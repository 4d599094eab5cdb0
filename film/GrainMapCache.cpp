/*
 * Builds grain maps on demand from cached plates and curves and hands out raw pointers to what it
 * owns. The public getters take the lock and pass the work to the Locked helpers, which expect it
 * to be held. Nothing is erased, so the pointers stay valid while the cache lives.
 */
#include "film/GrainMapCache.h"

#include "film/GrainCurve.h"
#include "film/GrainMap.h"
#include "film/RawImage.h"

#include <QString>

namespace Velora {

GrainMapCache* GrainMapCache::instance()
{
    static GrainMapCache cache;
    return &cache;
}

// Defined here because destroying the unique_ptr members needs the complete types, which the
// header only forward-declares.
GrainMapCache::GrainMapCache() = default;
GrainMapCache::~GrainMapCache() = default;

std::string GrainMapCache::grainMapKey(std::string plateName, int width, int height)
{
    return plateName + ":" + QString::asprintf("%i:%i", width, height).toStdString();
}

GrainCurve* GrainMapCache::getCurve(std::string stockCode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return curveLocked(stockCode);
}

GrainCurve* GrainMapCache::curveLocked(const std::string& stockCode)
{
    // The mutex is not recursive, so mapLocked() must call this function and not getCurve().
    const auto it = m_curves.find(stockCode);
    if (it != m_curves.end())
        return it->second.get();
    auto curve = std::make_unique<GrainCurve>(stockCode);
    if (!curve->load())
        return nullptr;
    return m_curves.emplace(stockCode, std::move(curve)).first->second.get();
}

GrainMap* GrainMapCache::getGrainMap(std::string plateName, std::string stockCode, int width, int height,
                                     GrainCurve** curve)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    GrainMap* map = mapLocked(plateName, stockCode, width, height, curve);
    // Normalised here, under the lock: another processor may be handed the same map.
    if (map)
        map->normalize(1.0);
    return map;
}

GrainMap* GrainMapCache::mapLocked(const std::string& plateName, const std::string& stockCode, int width,
                                   int height, GrainCurve** curveOut)
{
    // Cleared first, so each early return leaves the caller with null.
    if (curveOut)
        *curveOut = nullptr;
    // The stock is not part of the key: stocks share one map, and only its curve pointer changes.
    const std::string key = grainMapKey(plateName, width, height);
    const auto cached = m_grainMaps.find(key);
    if (cached != m_grainMaps.end()) {
        GrainCurve* curve = curveLocked(stockCode);
        // A stock without a curve fails, and the map keeps the curve it has.
        if (!curve)
            return nullptr;
        cached->second->setCurve(curve);
        if (curveOut)
            *curveOut = curve;
        return cached->second.get();
    }
    // Rejected before the cast to uint32_t, which would turn a negative width into a huge one.
    if (width <= 0 || height <= 0)
        return nullptr;

    auto plateIt = m_plates.find(plateName);
    if (plateIt == m_plates.end()) {
        bool ok = false;
        std::unique_ptr<RawImage> plate(loadGrainPlate(plateName, &ok));
        if (!plate || !ok)
            return nullptr;
        // The plate stays cached even if the map fails below, and maps of other sizes reuse it.
        plateIt = m_plates.emplace(plateName, std::move(plate)).first;
    }
    auto map = std::make_unique<GrainMap>(plateIt->second.get(), uint32_t(width));
    if (!map->isScaled() || !map->allocate())
        return nullptr;
    // The map is kept even when the curve is missing; a later request finds it and tries the curve
    // again.
    GrainMap* result = m_grainMaps.emplace(key, std::move(map)).first->second.get();
    GrainCurve* curve = curveLocked(stockCode);
    result->setCurve(curve);
    if (curveOut)
        *curveOut = curve;
    return curve ? result : nullptr;
}

} // namespace Velora
