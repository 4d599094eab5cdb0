#pragma once

#include "gpu/GLNames.h"
#include "gpu/OffscreenTarget.h"

#include <QOpenGLFunctions_4_0_Core>

#include <functional>
#include <vector>

namespace Velora {

class GradingState;

// The colour stages of a grade baked into 3-D tables, drawn by the grading program itself over
// the lattice of each table's entries, and when to bake. Software GL pays for every lookup, and
// the exposure's are three a pixel: without grain one table holds every colour stage from the
// exposure to the levels; with grain one holds the stages between the grain and the levels, and
// another the exposure and the stock before the grain. A colour is baked when it is drawn a
// second time, at a later grading render: a slider drag changes the colour at every render, and
// the stages grade it meanwhile, so that a drag never waits for a bake. A bake is kept while the
// grade's colour stays as it was (its key: the state the baked stages read and the uploads of
// their tables), and is used only if, at the middle of every cell, the tables through the levels
// are within MostProbeError of the stages they stand for (with two tables, their differences
// added): twice that, the most a trilinear lookup can be off between the middles of a kinked
// curve, stays under one 8-bit code. A table that misses it with the exposure in it is baked
// again without. The table before the grain that misses it on the stock LUT's lattice is baked
// again over the colours the exposure does not clip, each channel clamped to them before its
// lookup, so that the clipping point is an entry rather than a kink inside a cell; it is left out
// where that misses it too. The levels stay a stage of their own: their clipping is a kink no
// lattice follows.
class ColourBake
{
public:
    // Entries a side of the stages after the grain (at i / 64), and of the stock with them (on
    // the stock LUT's lattice, at (i + 0.5) / 64); there are as many probes as the other.
    static constexpr int Size = 65;
    static constexpr int StockSize = 64;
    static constexpr float MostProbeError = 0.45f / 255.0f;
    // What the tables hold besides the stages between the grain and the levels, one bit each as
    // the bake program's uniBakeStage takes them: the stock and the exposure before it in the
    // one table; or the table of the exposure and the stock alone, before the grain, and with it
    // whether that table spans only the colours the exposure does not clip (65 entries a side,
    // its ends on the clipping points).
    enum Stage
    {
        StockStage = 1,
        ExposureStage = 2,
        BeforeGrainStage = 4,
        UnclippedSpan = 8
    };
    // Everything the baked stages read.
    using Key = std::vector<float>;
    // Binds the bake program for the table's entries (probe false) or for the probes of a table
    // of those stages, with every uniform set; the bake then draws the quad into its own target.
    using Draw = std::function<void(bool probe, int stages)>;

    explicit ColourBake(QOpenGLFunctions_4_0_Core* gl);

    // Whether colours are baked (on at first); off, the stages grade every pixel.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // Baked at the first drawing of a colour rather than the second: an export's colour stays
    // as it is for the whole run, and software GL compiles each program it draws for a second
    // or more, so drawing its first frame through the stages would cost one compile more.
    void setBakesAtOnce(bool atOnce) { m_atOnce = atOnce; }
    bool isEnabled() const { return m_enabled; }
    // A table the baked stages read (the stock LUT, the levels, lift/gamma/gain, the wheels) was
    // uploaded again: the colour baked before is not the grade's any more. The exposure's counts
    // only where a table may hold it.
    void tableUploaded() { ++m_tableUploads; }
    // The exposure's table as uploaded (GradingTableSize RGB entries): where each channel stops
    // clipping is where the table before the grain may end.
    void exposureUploaded(const float* table);
    // A grading render begins: the drawings of one render (the histogram's and the frame's) are
    // the same drawing of the colour.
    void beginRender() { ++m_renders; }
    // Whether a drawing of the grade with these variant switches goes through the baked tables,
    // which are baked by draw first when their colour is drawn a second time (with the context
    // current; the caller's target stays bound). Never in bypass, nor when the bake's own variant
    // of the grading program could not be built (variantBuilt false).
    bool use(const GradingState& state, int switches, bool variantBuilt, const Draw& draw);
    // The stages the tables for these variant switches hold at most: without grain the exposure,
    // and the stock where there is one; with grain and a stock, the table before the grain.
    static int mostStages(int switches);
    // The variant switches of a grade through tables of those stages.
    static int variantOf(int stages);
    // What the tables in use hold, and the switches of the variant that reads them.
    int stages() const { return m_stages; }
    int variantSwitches() const { return variantOf(m_stages); }

    // Made, and within the bound at every probe.
    bool isUsable() const { return m_made && m_error <= MostProbeError; }
    GLuint texture() const { return m_tables[0]; }
    GLuint beforeGrainTexture() const { return m_tables[1]; }
    // The colours the table before the grain spans (low RGB, high RGB: each channel is clamped to
    // them), and its texture coordinate from the clamped colour (scale RGB, offset RGB): on the
    // stock LUT's lattice 0 to 1, times 1 plus 0.
    const float* beforeGrainSpan() const { return m_span; }
    const float* beforeGrainMap() const { return m_map; }
    // How many bakes were made, and the largest probe difference of the last (of its tables
    // together).
    int count() const { return m_count; }
    float error() const { return m_error; }

private:
    Key keyOf(const GradingState& state, int switches) const;
    bool isCurrent(const Key& key) const { return m_made && key == m_key; }
    // Binds its own framebuffers and viewport, and leaves unit 0 active.
    void bake(const Key& key, int switches, bool wholeStock, const Draw& draw);
    // One table of those stages and its largest probe difference.
    float bakeStages(int stages, const Draw& draw);
    bool createTargets();
    // The table before the grain over the stock LUT's lattice, or (unclipped) the exposure's span,
    // narrowed to where the stock's end texels clip it when the stock is whole.
    void spanBeforeGrain(bool unclipped, bool wholeStock);

    QOpenGLFunctions_4_0_Core* m_gl;
    bool m_enabled = true;
    bool m_atOnce = false;
    int m_tableUploads = 0;
    int m_exposureUploads = 0;
    // Each channel of the exposure is constant below its low and above its high colour (low RGB,
    // high RGB), alone and through the whole stock; and whether that is inside 0 to 1.
    float m_unclipped[2][6] = {{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}};
    bool m_exposureClips[2] = {false, false};
    float m_span[6] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    float m_map[6] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    // The colour not baked yet, and at which render it was first drawn.
    Key m_unbakedKey;
    quint64 m_unbakedSince = 0;
    quint64 m_renders = 0;
    // The entries as rows of one side's texels, row y + side * z; once they are copied into a
    // table, the probes likewise.
    OffscreenTarget m_lattice;
    // The table of the stages after the grain (with those before when there is none) and the
    // table before the grain, each of so many entries a side (none before its first bake).
    GLTextures m_tables{2};
    int m_tableSides[2] = {0, 0};
    bool m_targetsMade = false;
    bool m_made = false;
    int m_stages = 0;
    Key m_key;
    float m_error = 0.0f;
    int m_count = 0;
};

} // namespace Velora
