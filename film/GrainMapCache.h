#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Velora {

class GrainCurve;
class GrainMap;
class RawImage;

// The grain plates, grain curves and grain maps built so far, shared by every shader
// processor (preview and exports, on different threads). Everything it builds lives as long
// as the cache; one lock guards every request.
class GrainMapCache
{
public:
    static GrainMapCache* instance();

    GrainMapCache();
    ~GrainMapCache();
    GrainMapCache(const GrainMapCache&) = delete;
    GrainMapCache& operator=(const GrainMapCache&) = delete;

    // The normalised map of a plate for an output size, with the stock's curve; null when the
    // plate, the map or the curve cannot be had (a cached map then keeps its previous curve).
    // *curve, when given, receives the stock's curve: the map's own curve pointer follows the
    // latest request and may be another stock's by the time the caller reads it.
    GrainMap* getGrainMap(std::string plateName, std::string stockCode, int width, int height,
                          GrainCurve** curve = nullptr);
    // The stock's curve, loaded on first use; null when it cannot be read (nothing is cached).
    GrainCurve* getCurve(std::string stockCode);

    // "CP16:1920:1080"
    static std::string grainMapKey(std::string plateName, int width, int height);

private:
    GrainCurve* curveLocked(const std::string& stockCode);
    GrainMap* mapLocked(const std::string& plateName, const std::string& stockCode, int width, int height,
                        GrainCurve** curve);

    std::map<std::string, std::unique_ptr<GrainMap>> m_grainMaps;
    std::map<std::string, std::unique_ptr<RawImage>> m_plates;
    std::map<std::string, std::unique_ptr<GrainCurve>> m_curves;
    std::mutex m_mutex;
};

} // namespace Velora
