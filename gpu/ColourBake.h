#pragma once

#include "gpu/GLNames.h"
#include "gpu/OffscreenTarget.h"

#include <QOpenGLFunctions_4_0_Core>

#include <functional>
#include <vector>

namespace Velora {

// The colour stages of a grade between the exposure and the levels (those after the grain when
// there is grain) baked into one 3-D table, drawn by the grading program itself over the lattice
// of the table's entries. A bake is kept while the grade's colour stays as it was (its key), and
// is used only if, at the middle of every cell, the table through the levels is within
// MostProbeError of the stages it stands for: twice that, the most a trilinear lookup can be off
// between the middles of a kinked curve, stays under one 8-bit code.
class ColourBake
{
public:
    // Entries a side of the stages after the grain (at i / 64), and of the stock with them (on
    // the stock LUT's lattice, at (i + 0.5) / 64); there are as many probes as the other.
    static constexpr int Size = 65;
    static constexpr int StockSize = 64;
    static constexpr float MostProbeError = 0.45f / 255.0f;
    // Everything the baked stages read, as the processor lists it.
    using Key = std::vector<float>;
    // Binds the bake program for the table's entries (probe false) or for the probes, with every
    // uniform set; the bake then draws the quad into its own target.
    using Draw = std::function<void(bool probe)>;

    explicit ColourBake(QOpenGLFunctions_4_0_Core* gl);

    bool isCurrent(const Key& key) const { return m_made && key == m_key; }
    // With the context current; binds its own framebuffers and viewport, and leaves unit 0 active.
    void bake(const Key& key, bool withStock, const Draw& draw);
    // Made, and within the bound at every probe.
    bool isUsable() const { return m_made && m_error <= MostProbeError; }
    GLuint texture() const { return m_table[0]; }
    // How many bakes were made, and the largest probe difference of the last.
    int count() const { return m_count; }
    float error() const { return m_error; }

private:
    bool createTargets();

    QOpenGLFunctions_4_0_Core* m_gl;
    // The entries as rows of one side's texels, row y + side * z; the probes likewise.
    OffscreenTarget m_lattice;
    OffscreenTarget m_probes;
    int m_tableSide = 0;
    GLTextures m_table;
    bool m_targetsMade = false;
    bool m_made = false;
    Key m_key;
    float m_error = 0.0f;
    int m_count = 0;
};

} // namespace Velora
