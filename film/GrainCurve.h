#pragma once

#include <memory>
#include <string>

namespace Velora {

// How strong a stock's grain is at each brightness: 256 red, green, blue float triples from
// the stock's ".emoGrain" file.
class GrainCurve
{
public:
    static constexpr int Entries = 256;

    explicit GrainCurve(const std::string& stockCode) : m_stockCode(stockCode) {}

    bool load();

    // Entries x 3 floats once loaded, else null.
    const float* data() const { return m_curveData.get(); }
    const std::string& stockCode() const { return m_stockCode; }

private:
    std::unique_ptr<float[]> m_curveData;
    std::string m_stockCode;
};

} // namespace Velora
