#include "gpu/ColourBake.h"

#include "gpu/BoundTarget.h"
#include "gpu/GradingState.h"

#include <QDebug>
#include <QMatrix4x4>

#include <algorithm>
#include <iterator>

namespace Velora {

ColourBake::ColourBake(QOpenGLFunctions_4_0_Core* gl) : m_gl(gl), m_lattice(gl, 1) {}

bool ColourBake::bakesStock(int switches)
{
    return (switches & GradingState::SkipGrain) && !(switches & GradingState::SkipStock);
}

ColourBake::Key ColourBake::keyOf(const GradingState& state, int switches) const
{
    Key key = {float(m_tableUploads), float(switches), state.stockLUTAmount(), state.stockCurveAmount()};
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
        bake(key, bakesStock(switches), draw);
        target.restore();
        qDebug() << "ShaderProcessor: colour baked, largest probe difference" << m_error * 255.0f
                 << (isUsable() ? "codes" : "codes: the stages grade instead");
    }
    return isUsable();
}

bool ColourBake::createTargets()
{
    // Room for the entries or the probes, whichever side is longer.
    m_lattice.createTextures(GL_RGBA32F, Size, Size * Size, GL_NEAREST, true);
    m_table.create();
    m_gl->glBindTexture(GL_TEXTURE_3D, m_table[0]);
    m_gl->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    m_gl->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        m_gl->glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
    m_gl->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
    m_gl->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    m_gl->glBindTexture(GL_TEXTURE_3D, 0);
    return m_lattice.createFramebuffer("Failed to initialize the baked table's FBO");
}

void ColourBake::bake(const Key& key, bool withStock, const Draw& draw)
{
    m_key = key;
    m_made = false;
    m_error = 1.0f;
    if (!m_targetsMade && !(m_targetsMade = createTargets()))
        return;
    ++m_count;
    const int side = withStock ? StockSize : Size;
    const int probes = withStock ? Size : StockSize;
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_lattice.framebuffer());
    m_gl->glViewport(0, 0, side, side * side);
    draw(false);
    m_gl->glDrawArrays(GL_TRIANGLES, 0, 6);
    m_gl->glReadBuffer(GL_COLOR_ATTACHMENT0);
    m_gl->glActiveTexture(GL_TEXTURE0);
    m_gl->glBindTexture(GL_TEXTURE_3D, m_table[0]);
    if (m_tableSide != side) {
        m_gl->glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32F, side, side, side, 0, GL_RGBA, GL_FLOAT, nullptr);
        m_tableSide = side;
    }
    for (int z = 0; z < side; ++z)
        m_gl->glCopyTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, z, 0, side * z, side, side);
    m_gl->glBindTexture(GL_TEXTURE_3D, 0);

    m_gl->glViewport(0, 0, probes, probes * probes);
    draw(true);
    m_gl->glDrawArrays(GL_TRIANGLES, 0, 6);
    std::vector<float> differences(size_t(probes) * probes * probes * 4);
    m_gl->glReadBuffer(GL_COLOR_ATTACHMENT0);
    m_gl->glReadPixels(0, 0, probes, probes * probes, GL_RGBA, GL_FLOAT, differences.data());
    float largest = 0.0f;
    for (size_t i = 0; i < differences.size(); i += 4)
        largest = std::max({largest, differences[i], differences[i + 1], differences[i + 2]});
    m_error = largest;
    m_made = true;
}

} // namespace Velora
