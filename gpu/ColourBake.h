#pragma once

#include "gpu/GLNames.h"
#include "gpu/OffscreenTarget.h"

#include <QOpenGLFunctions_4_0_Core>

#include <functional>
#include <vector>

namespace Velora {

class GradingState;

// The colour stages of a grade between the exposure and the levels (those after the grain when
// there is grain) baked into one 3-D table, drawn by the grading program itself over the lattice
// of the table's entries, and when to bake. A colour is baked when it is drawn a second time, at
// a later grading render: a slider drag changes the colour at every render, and the stages grade
// it meanwhile, so that a drag never waits for a bake. A bake is kept while the grade's colour
// stays as it was (its key: the state the baked stages read and the uploads of their tables), and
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
    // Everything the baked stages read.
    using Key = std::vector<float>;
    // Binds the bake program for the table's entries (probe false) or for the probes, with every
    // uniform set; the bake then draws the quad into its own target.
    using Draw = std::function<void(bool probe)>;

    explicit ColourBake(QOpenGLFunctions_4_0_Core* gl);

    // Whether colours are baked (on at first); off, the stages grade every pixel.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // Baked at the first drawing of a colour rather than the second: an export's colour stays
    // as it is for the whole run, and software GL compiles each program it draws for a second
    // or more, so drawing its first frame through the stages would cost one compile more.
    void setBakesAtOnce(bool atOnce) { m_atOnce = atOnce; }
    bool isEnabled() const { return m_enabled; }
    // A table the baked stages read (the stock LUT, the levels, lift/gamma/gain, the wheels) was
    // uploaded again: the colour baked before is not the grade's any more.
    void tableUploaded() { ++m_tableUploads; }
    // A grading render begins: the drawings of one render (the histogram's and the frame's) are
    // the same drawing of the colour.
    void beginRender() { ++m_renders; }
    // Whether a drawing of the grade with these variant switches goes through the baked table,
    // which is baked by draw first when its colour is drawn a second time (with the context
    // current; the caller's target stays bound). Never in bypass, nor when the bake's own variant
    // of the grading program could not be built (variantBuilt false).
    bool use(const GradingState& state, int switches, bool variantBuilt, const Draw& draw);
    // Whether the table holds the stock too: there is a stock and no grain between.
    static bool bakesStock(int switches);

    // Made, and within the bound at every probe.
    bool isUsable() const { return m_made && m_error <= MostProbeError; }
    GLuint texture() const { return m_table[0]; }
    // How many bakes were made, and the largest probe difference of the last.
    int count() const { return m_count; }
    float error() const { return m_error; }

private:
    Key keyOf(const GradingState& state, int switches) const;
    bool isCurrent(const Key& key) const { return m_made && key == m_key; }
    // Binds its own framebuffers and viewport, and leaves unit 0 active.
    void bake(const Key& key, bool withStock, const Draw& draw);
    bool createTargets();

    QOpenGLFunctions_4_0_Core* m_gl;
    bool m_enabled = true;
    bool m_atOnce = false;
    int m_tableUploads = 0;
    // The colour not baked yet, and at which render it was first drawn.
    Key m_unbakedKey;
    quint64 m_unbakedSince = 0;
    quint64 m_renders = 0;
    // The entries as rows of one side's texels, row y + side * z; once they are copied into the
    // table, the probes likewise.
    OffscreenTarget m_lattice;
    int m_tableSide = 0;
    GLTextures m_table;
    bool m_targetsMade = false;
    bool m_made = false;
    Key m_key;
    float m_error = 0.0f;
    int m_count = 0;
};

} // namespace Velora
