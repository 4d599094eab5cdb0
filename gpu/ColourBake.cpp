#include "gpu/ColourBake.h"

#include "gpu/BoundTarget.h"
#include "gpu/GradingState.h"

#include "film/GradingTables.h"

#include <QDebug>
#include <QMatrix4x4>

#include <algorithm>
#include <iterator>

namespace Velora {

ColourBake::ColourBake(QOpenGLFunctions_4_0_Core* gl) : m_gl(gl), m_lattice(gl, 1) {}

int ColourBake::mostStages(int switches)
{
    // The grain lies between the stock (with the exposure before it) and the stages after it.
    const bool stock = !(switches & GradingState::SkipStock);
    if (!(switches & GradingState::SkipGrain))
        return stock ? BeforeGrainStage : 0;
    return ExposureStage | (stock ? StockStage : 0);
}

int ColourBake::variantOf(int stages)
{
    return GradingState::Baked | (stages & ExposureStage ? GradingState::BakedExposure : 0) |
           (stages & BeforeGrainStage ? GradingState::BakedStock : 0);
}

ColourBake::Key ColourBake::keyOf(const GradingState& state, int switches) const
{
    const int stages = mostStages(switches);
    Key key = {float(m_tableUploads), float(switches), float(stages), state.stockLUTAmount(),
               state.stockCurveAmount()};
    if (stages & (ExposureStage | BeforeGrainStage))
        key.push_back(float(m_exposureUploads));
    for (const QMatrix4x4* matrix : {&state.saturationMatrix(), &state.blackAndWhiteMatrix()})
        key.insert(key.end(), matrix->constData(), matrix->constData() + 16);
    float lines[8];
    key.push_back(float(state.linearTables(lines)));
    key.insert(key.end(), std::begin(lines), std::end(lines));
    return key;
}

bool ColourBake::use(const GradingState& state, int switches, bool variantBuilt, const Draw& draw)
{
    // Without its own variant the full program would draw the frame into the table.
    if (!m_enabled || state.isBypassed() || !variantBuilt)
        return false;
    const Key key = keyOf(state, switches);
    if (!isCurrent(key) && key != m_unbakedKey) {
        m_unbakedKey = key;
        m_unbakedSince = m_renders;
        if (!m_atOnce)
            return false;
    }
    if (!isCurrent(key)) {
        if (m_unbakedSince == m_renders && !m_atOnce)
            return false;
        const BoundTarget target(m_gl);
        bake(key, switches, state.stockLUTAmount() == 1.0f && state.stockCurveAmount() == 1.0f, draw);
        target.restore();
        qDebug() << "ShaderProcessor: colour baked (stages" << m_stages << "), largest probe difference"
                 << m_error * 255.0f << (isUsable() ? "codes" : "codes: the stages grade instead");
    }
    return isUsable();
}

void ColourBake::exposureUploaded(const float* table)
{
    ++m_exposureUploads;
    // The grading program reads entry i at colour (i + 0.5) / GradingTableSize, linearly between
    // entries: from the last of a run of equal end entries on, the channel is clipped. The whole
    // stock LUT (at full amount and curve) clips it too where it reaches the stock's end texels,
    // whose middles lie half a texel in from 0 and 1.
    const float stockEdge = 0.5f / float(StockSize);
    for (int wholeStock = 0; wholeStock < 2; ++wholeStock) {
        m_exposureClips[wholeStock] = false;
        float* span = m_unclipped[wholeStock];
        for (int c = 0; c < 3; ++c) {
            const auto entry = [&](int i) { return table[i * 3 + c]; };
            const auto flatBelow = [&](int i) {
                return entry(i) == entry(0) || (wholeStock && entry(i) <= stockEdge);
            };
            const auto flatAbove = [&](int i) {
                return entry(i) == entry(GradingTableSize - 1) ||
                       (wholeStock && entry(i) >= 1.0f - stockEdge);
            };
            int low = 0;
            while (low + 1 < GradingTableSize && flatBelow(low + 1))
                ++low;
            int high = GradingTableSize - 1;
            while (high > 0 && flatAbove(high - 1))
                --high;
            // A channel that is flat throughout spans a single colour.
            if (low >= high)
                low = high = 0;
            span[c] = (float(low) + 0.5f) / float(GradingTableSize);
            span[3 + c] = (float(high) + 0.5f) / float(GradingTableSize);
            m_exposureClips[wholeStock] =
                m_exposureClips[wholeStock] || low > 0 || high < GradingTableSize - 1;
        }
    }
}

void ColourBake::spanBeforeGrain(bool unclipped, bool wholeStock)
{
    const float* span = m_unclipped[wholeStock ? 1 : 0];
    for (int c = 0; c < 3; ++c) {
        const float low = unclipped ? span[c] : 0.0f;
        const float high = unclipped ? span[3 + c] : 1.0f;
        m_span[c] = low;
        m_span[3 + c] = high;
        if (!unclipped) {
            m_map[c] = 1.0f;
            m_map[3 + c] = 0.0f;
            continue;
        }
        // Entry i of Size at low + (high - low) * i / (Size - 1), its texel's middle.
        const float scale = high > low ? float(Size - 1) / (float(Size) * (high - low)) : 0.0f;
        m_map[c] = scale;
        m_map[3 + c] = 0.5f / float(Size) - low * scale;
    }
}

bool ColourBake::createTargets()
{
    // Room for the entries or the probes, whichever side is longer.
    m_lattice.createTextures(GL_RGBA32F, Size, Size * Size, GL_NEAREST, true);
    m_tables.create();
    for (int table = 0; table < m_tables.count(); ++table) {
        m_gl->glBindTexture(GL_TEXTURE_3D, m_tables[table]);
        m_gl->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        m_gl->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            m_gl->glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
        m_gl->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
        m_gl->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    m_gl->glBindTexture(GL_TEXTURE_3D, 0);
    return m_lattice.createFramebuffer("Failed to initialize the baked table's FBO");
}

void ColourBake::bake(const Key& key, int switches, bool wholeStock, const Draw& draw)
{
    m_key = key;
    m_made = false;
    m_error = 1.0f;
    if (!m_targetsMade && !(m_targetsMade = createTargets()))
        return;
    ++m_count;
    const int most = mostStages(switches);
    m_stages = most & ~BeforeGrainStage;
    m_error = bakeStages(m_stages, draw);
    if (m_error > MostProbeError && (m_stages & ExposureStage)) {
        m_stages &= ~ExposureStage;
        m_error = bakeStages(m_stages, draw);
    }
    // The table before the grain adds its difference to that of the table after it.
    // An exposure that clips puts a kink inside a cell of the stock LUT's lattice: the table
    // then ends where it clips.
    if ((most & BeforeGrainStage) && m_error <= MostProbeError) {
        int before = BeforeGrainStage;
        spanBeforeGrain(false, wholeStock);
        float error = bakeStages(before, draw);
        if (m_error + error > MostProbeError && m_exposureClips[wholeStock ? 1 : 0]) {
            before |= UnclippedSpan;
            spanBeforeGrain(true, wholeStock);
            error = bakeStages(before, draw);
        }
        if (m_error + error <= MostProbeError) {
            m_stages |= before;
            m_error += error;
        }
    }
    m_made = true;
}

float ColourBake::bakeStages(int stages, const Draw& draw)
{
    // The table before the grain is on the stock LUT's lattice, as the table with the stock,
    // unless it spans the exposure's unclipped colours.
    const bool beforeGrain = stages & BeforeGrainStage;
    const bool stockLattice = (beforeGrain && !(stages & UnclippedSpan)) || (stages & StockStage);
    const int side = stockLattice ? StockSize : Size;
    const int probes = stockLattice ? Size : StockSize;
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_lattice.framebuffer());
    m_gl->glViewport(0, 0, side, side * side);
    draw(false, stages);
    m_gl->glDrawArrays(GL_TRIANGLES, 0, 6);
    m_gl->glReadBuffer(GL_COLOR_ATTACHMENT0);
    m_gl->glActiveTexture(GL_TEXTURE0);
    const int table = beforeGrain ? 1 : 0;
    m_gl->glBindTexture(GL_TEXTURE_3D, m_tables[table]);
    if (m_tableSides[table] != side) {
        m_gl->glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32F, side, side, side, 0, GL_RGBA, GL_FLOAT, nullptr);
        m_tableSides[table] = side;
    }
    for (int z = 0; z < side; ++z)
        m_gl->glCopyTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, z, 0, side * z, side, side);
    m_gl->glBindTexture(GL_TEXTURE_3D, 0);

    // Each probe's red is its largest difference.
    m_gl->glViewport(0, 0, probes, probes * probes);
    draw(true, stages);
    m_gl->glDrawArrays(GL_TRIANGLES, 0, 6);
    std::vector<float> differences(size_t(probes) * probes * probes);
    m_gl->glReadPixels(0, 0, probes, probes * probes, GL_RED, GL_FLOAT, differences.data());
    return *std::max_element(differences.begin(), differences.end());
}

} // namespace Velora
