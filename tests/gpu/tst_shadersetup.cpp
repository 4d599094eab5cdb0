/*
 * Runs the grading processor on a real OpenGL context and checks its set-up, its texture geometry,
 * its blur and the state it leaves bound. The drawing tests go through setUp, uploadRGB, grade and
 * readGraded in that order, then compare the floats read back with quadrantColour, the same
 * formula that made the input. The failure tests put an altered shader in front of a set-up and
 * expect it to stop with given messages. One harness is shared by the whole class, so a test that
 * draws calls setUp first and relies on nothing an earlier test left.
 */
#include "tests/gpu/GlHarness.h"
#include "tests/gpu/GradingReference.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QOpenGLFunctions_4_0_Core>
#include <QOpenGLShaderProgram>
#include <QProcess>
#include <QRegularExpression>
#include <QResource>
#include <QTest>

#include <cmath>

// The shaders are resources of the library; a test puts changed copies before them.
static void removeBuiltInShaders()
{
    // The macro declares the resource's clean-up function at the place it is used, so it must
    // stand outside every namespace; inside one the linker would look for a function that does not
    // exist. That is why this helper comes before the namespaces.
    Q_CLEANUP_RESOURCE(shaders);
}

using namespace Velora;
using namespace Velora::Test;

namespace {

// While it lives, a changed copy of one shader is found in place of the built-in one: the
// built-in resources are removed, the copy is registered, and the next processor registers
// the built-in ones again behind it.
class ShaderOverride
{
public:
    // A constructor cannot return a result, so each early return leaves m_active false, and the
    // caller has to check isActive() before it trusts that the changed shader is in place.
    ShaderOverride(const QString& name, const QString& from, const QString& to)
    {
        QFile original(":/" + name);
        if (!original.open(QIODevice::ReadOnly))
            return;
        QString text = QString::fromUtf8(original.readAll());
        // Text that no longer occurs in the shader leaves the override inactive. Otherwise the
        // test would go on with an unchanged shader and fail for a reason hard to find.
        if (!text.contains(from))
            return;
        text.replace(from, to);
        const QString folder = TestEnvironment::scratchFolder("override-" + name);
        QFile shader(folder + "/" + name), qrc(folder + "/override.qrc");
        if (!shader.open(QIODevice::WriteOnly) || !qrc.open(QIODevice::WriteOnly))
            return;
        shader.write(text.toUtf8());
        qrc.write(
            QString("<RCC><qresource prefix=\"/\"><file>%1</file></qresource></RCC>").arg(name).toUtf8());
        // Both files are closed before rcc runs, since buffered text might not have reached the
        // disk yet and the tool would read a short file.
        shader.close();
        qrc.close();
        m_path = folder + "/override.rcc";
        if (QProcess::execute(VELORA_RCC, {"-binary", qrc.fileName(), "-o", m_path}) != 0)
            return;
        // The built-in shaders go only after the copy has been compiled, so a failure before this
        // point leaves them registered. They must be gone before the next line: of two resources
        // with the same path, the one registered first is found.
        removeBuiltInShaders();
        m_active = QResource::registerResource(m_path);
    }
    ~ShaderOverride()
    {
        // Unregistering takes the same file name that registered the copy, hence the stored path.
        // An override that never became active has nothing to undo.
        if (m_active)
            QResource::unregisterResource(m_path);
    }
    bool isActive() const { return m_active; }

private:
    QString m_path;
    bool m_active = false;
};

// The default source is 64 by 48, a ratio of 4:3. The bar and crop values in geometry_data() are
// worked out from these two numbers.
constexpr int Width = 64;
constexpr int Height = 48;

// Left half red, right half dark; top half green: a picture whose orientation shows.
QVector4D quadrantColour(float u, float v)
{
    // v counts down from the top edge. The top left quarter is (1, 1, 0.5) and the bottom right
    // one (0.2, 0, 0.5); all four quarters differ, so a flip or a mirror in either direction
    // changes the colours.
    return QVector4D(u < 0.5f ? 1.0f : 0.2f, v < 0.5f ? 1.0f : 0.0f, 0.5f, 1.0f);
}

// Four floats a pixel, top row first. Colours are taken at pixel centres: at width 64, x = 31
// gives u = 0.492 and is red, x = 32 gives 0.508 and is dark, so the edge lies exactly between two
// pixels.
std::vector<float> quadrantPicture(int width = Width, int height = Height)
{
    std::vector<float> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QVector4D c = quadrantColour((x + 0.5f) / width, (y + 0.5f) / height);
            rgba.insert(rgba.end(), {c.x(), c.y(), c.z(), c.w()});
        }
    }
    return rgba;
}

// geometry() expects the source colours back unchanged, so it grades with these settings and not
// with the default ones.
ClipSettings originalSettings()
{
    ClipSettings s;
    s.setOriginal(true);
    return s;
}

} // namespace

// Tests with a _data partner run once for each row it adds. They share m_gl, and a failed check
// ends only the current row.
class TestShaderSetup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A check that fails here makes Qt Test skip all the tests of the class, which without a data
    // root or a valid context would fail one by one.
    void initTestCase()
    {
        QVERIFY(TestEnvironment::writeDataRoot());
        QVERIFY(m_gl.isValid());
    }

    // u and v are the texture coordinates of the output's top left corner. A positive value means
    // that much of the picture is cut off at that side, a negative one that a bar of that size is
    // added.
    void textureCoordinates_data()
    {
        QTest::addColumn<int>("fit");
        QTest::addColumn<QSizeF>("source");
        QTest::addColumn<QSizeF>("output");
        QTest::addColumn<float>("u");
        QTest::addColumn<float>("v");
        QTest::newRow("stretch") << int(Stretch) << QSizeF(1920, 1080) << QSizeF(640, 640) << 0.0f << 0.0f;
        // At a width of 1440 the 1920x1080 picture is 810 high, which leaves 270 rows, 135 above
        // and 135 below. Measured in picture heights, 135 / 810 is 1/6, so v starts at -1/6.
        QTest::newRow("fit width letterboxes")
            << int(FitWidth) << QSizeF(1920, 1080) << QSizeF(1440, 1080) << 0.0f << -1.0f / 6.0f;
        // At full height the output shows 1440 of the 1920 columns. 240 are lost on each side, and
        // 240 / 1920 = 0.125.
        QTest::newRow("fit height crops")
            << int(FitHeight) << QSizeF(1920, 1080) << QSizeF(1440, 1080) << 0.125f << 0.0f;
        QTest::newRow("fit width crops")
            << int(FitWidth) << QSizeF(1440, 1080) << QSizeF(1920, 1080) << 0.0f << 0.125f;
        QTest::newRow("fit height pillarboxes")
            << int(FitHeight) << QSizeF(1440, 1080) << QSizeF(1920, 1080) << -1.0f / 6.0f << 0.0f;
    }
    void textureCoordinates()
    {
        QFETCH(int, fit);
        QFETCH(QSizeF, source);
        QFETCH(QSizeF, output);
        QFETCH(float, u);
        QFETCH(float, v);
        float c[12];
        ShaderProcessor::gradingTextureCoordinates(FitMethod(fit), float(source.width()),
                                                   float(source.height()), float(output.width()),
                                                   float(output.height()), c);
        // Six corners as x, y pairs, two triangles that share the diagonal from bottom left to top
        // right. The far sides are 1 - u and 1 - v because bars and crops are centred: with v =
        // -1/6 the bottom lies at 7/6.
        const float expected[12] = {u, 1 - v, u, v, 1 - u, v, u, 1 - v, 1 - u, v, 1 - u, 1 - v};
        for (int i = 0; i < 12; ++i)
            QVERIFY2(std::fabs(c[i] - expected[i]) < 1e-6f, qPrintable(QString("%1: %2").arg(i).arg(c[i])));
    }

    // The picture comes out top up and left left, cropped or with black bars as the fit says,
    // both for the export (rows top first) and for the preview (rows bottom first).
    void geometry_data()
    {
        QTest::addColumn<int>("fit");
        QTest::addColumn<QSize>("output");
        QTest::addColumn<bool>("topRowFirst");
        QTest::addColumn<float>("u0");
        QTest::addColumn<float>("v0");
        QTest::newRow("stretch, export") << int(Stretch) << QSize(Width, Height) << true << 0.0f << 0.0f;
        QTest::newRow("stretch, preview") << int(Stretch) << QSize(Width, Height) << false << 0.0f << 0.0f;
        QTest::newRow("stretch wider") << int(Stretch) << QSize(96, 32) << true << 0.0f << 0.0f;
        // The 64x48 picture sits in 64 rows with 8 black ones above and 8 below; 8 / 48 is 1/6 of
        // the picture's height.
        QTest::newRow("fit width, letterbox") << int(FitWidth) << QSize(64, 64) << true << 0.0f << -1.0f / 6;
        QTest::newRow("fit width, letterbox, preview")
            << int(FitWidth) << QSize(64, 64) << false << 0.0f << -1.0f / 6;
        QTest::newRow("fit width, crop") << int(FitWidth) << QSize(64, 36) << true << 0.0f << 0.125f;
        // 96 columns hold the 64 of the picture and 16 black ones on each side, and 16 / 64 =
        // 0.25. The next row cuts the same 16 columns away.
        QTest::newRow("fit height, pillarbox") << int(FitHeight) << QSize(96, 48) << true << -0.25f << 0.0f;
        QTest::newRow("fit height, crop") << int(FitHeight) << QSize(32, 48) << false << 0.25f << 0.0f;
    }
    void geometry()
    {
        QFETCH(int, fit);
        QFETCH(QSize, output);
        QFETCH(bool, topRowFirst);
        QFETCH(float, u0);
        QFETCH(float, v0);
        QVERIFY(
            m_gl.setUp(originalSettings(), Width, Height, output.width(), output.height(), FitMethod(fit)));
        m_gl.uploadRGB(quadrantPicture());
        m_gl.grade(ShaderProcessor::RGBA, topRowFirst);
        const std::vector<float> graded = m_gl.readGraded();
        int checked = 0;
        for (int row = 0; row < output.height(); ++row) {
            for (int x = 0; x < output.width(); ++x) {
                // Works backwards from an output pixel to the place in the source it should show.
                // With the letterbox, row 0 of 64 has down = 0.0078, so v = -0.1667 + 0.0078 *
                // 1.333 = -0.156: above the picture, thus black. Without topRowFirst row 0 is the
                // bottom of the picture, so the direction is turned round.
                const float down = (row + 0.5f) / output.height();
                const float u = u0 + (x + 0.5f) / output.width() * (1 - 2 * u0);
                const float v = v0 + (topRowFirst ? down : 1 - down) * (1 - 2 * v0);
                const float* got = &graded[size_t(row * output.width() + x) * 4];
                QVector4D expected;
                if (u < 0 || v < 0 || u > 1 || v > 1)
                    expected = QVector4D(0, 0, 0, 1);
                else if (std::fabs(u - 0.5f) > 2.0f / Width && std::fabs(v - 0.5f) > 2.0f / Height)
                    expected = quadrantColour(u, v);
                else
                    continue; // filtered across the middle
                // Two 8-bit codes of tolerance leave room for the rounding of the render target
                // but not for a wrong quarter or a missing bar.
                for (int c = 0; c < 4; ++c)
                    QVERIFY2(std::fabs(got[c] - expected[c]) < 2.0f / 255,
                             qPrintable(mismatchText(x, row, c, got[c], expected[c])));
                ++checked;
            }
        }
        // Pixels near the middle lines are skipped above. This makes sure that most of the output
        // was really compared and that the test did not pass by skipping.
        QVERIFY(checked > output.width() * output.height() / 2);
    }

    // The blur of the small gauges draws off screen; the grade must still land in the
    // caller's framebuffer, upright.
    void blurredGradeReachesTheCallersTarget_data()
    {
        QTest::addColumn<bool>("histogram");
        QTest::newRow("blur") << false;
        QTest::newRow("blur and histogram") << true;
    }
    void blurredGradeReachesTheCallersTarget()
    {
        QFETCH(bool, histogram);
        // Large enough for the blur, which scales with the output width, to show.
        const int width = 640, height = 480;
        ClipSettings s;
        // Stock LUT and grain are turned off so that the blur is what remains to change the flat
        // areas and the edges measured below.
        s.setStockLUTAmount(0);
        s.setGrainAmount(0);
        s.setGrainScaleName("Super 16");
        QVERIFY(m_gl.setUp(s, width, height, 0, 0, Stretch, histogram));
        // Confirms that this scale name switched the blur on; the soft edges counted later would
        // otherwise have no cause.
        QCOMPARE(m_gl.processor()->blurAmount(), 0.55f);
        m_gl.uploadRGB(quadrantPicture(width, height));
        m_gl.grade();
        const std::vector<float> graded = m_gl.readGraded();
        const auto at = [&](int x, int y) {
            const float* p = &graded[size_t(y * width + x) * 4];
            return QVector4D(p[0], p[1], p[2], p[3]);
        };
        // Far from the edges the picture is flat, so the blur leaves it as it was.
        for (const QPoint& p : {QPoint(80, 60), QPoint(560, 60), QPoint(80, 420), QPoint(560, 420)}) {
            // The four points lie 240 columns and 180 rows from the middle lines, far beyond the
            // reach of a blur a few pixels wide.
            const QVector4D expected = quadrantColour((p.x() + 0.5f) / width, (p.y() + 0.5f) / height);
            for (int c = 0; c < 3; ++c)
                QVERIFY2(std::fabs(at(p.x(), p.y())[c] - expected[c]) < 2.0f / 255,
                         qPrintable(QString("%1,%2 channel %3: %4")
                                        .arg(p.x())
                                        .arg(p.y())
                                        .arg(c)
                                        .arg(at(p.x(), p.y())[c])));
            QCOMPARE(at(p.x(), p.y())[3], 1.0f);
        }
        // Both ways: the green edge across the middle row is spread over a few rows, and the
        // red edge across the middle column over a few columns, evenly.
        int softRows = 0, softColumns = 0;
        for (int y = 0; y < height; ++y) {
            const float g = at(80, y)[1];
            // Green goes from 1 to 0 down the column, so a value clearly between the two belongs
            // to the blurred edge.
            if (g > 0.02f && g < 0.98f) {
                ++softRows;
                // Rows at equal distance from the middle must add up to 1: if row 239 has 0.7, row
                // 240 must have 0.3. A blur shifted by a pixel breaks this sum.
                QVERIFY(std::fabs(g + at(80, height - 1 - y)[1] - 1.0f) < 0.02f);
            }
        }
        for (int x = 0; x < width; ++x) {
            const float r = at(x, 60)[0];
            // Red falls only from 1 to 0.2, so the soft range starts at 0.22 and mirrored columns
            // add up to 1.2.
            if (r > 0.22f && r < 0.98f) {
                ++softColumns;
                QVERIFY(std::fabs(r + at(width - 1 - x, 60)[0] - 1.2f) < 0.02f);
            }
        }
        // Too few soft rows mean that the vertical blur was lost, too many that it is scaled
        // wrongly. The columns are judged apart, so one direction cannot stand in for the other.
        QVERIFY2(softRows >= 4 && softRows <= 12, qPrintable(QString::number(softRows)));
        QVERIFY2(softColumns >= 4 && softColumns <= 12, qPrintable(QString::number(softColumns)));
    }

    // What the preview relies on after render(1, -1, null).
    void gradingProgramStaysBound()
    {
        QVERIFY(m_gl.setUp(ClipSettings(), Width, Height));
        QOpenGLFunctions_4_0_Core* gl = m_gl.gl();
        m_gl.processor()->render(ShaderProcessor::Grading, ShaderProcessor::AnySelection, nullptr);
        GLint program = 0;
        gl->glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        QVERIFY(program != 0);
        GLuint selected = GL_INVALID_INDEX;
        // Reads the subroutine chosen at location 0 of the program in use. OpenGL forgets this
        // choice when a program is bound again, so the query has to come before anything rebinds
        // it.
        gl->glGetUniformSubroutineuiv(GL_FRAGMENT_SHADER, 0, &selected);
        QCOMPARE(selected, gl->glGetSubroutineIndex(GLuint(program), GL_FRAGMENT_SHADER, "toRGBA"));
        float matrix[16];
        gl->glGetUniformfv(GLuint(program), gl->glGetUniformLocation(GLuint(program), "uniMatrix"), matrix);
        // A diagonal matrix reads the same by rows and by columns, so OpenGL's column order does
        // not matter here. z changes its sign, x and y stay as they are.
        const float ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
        for (int i = 0; i < 16; ++i)
            QCOMPARE(matrix[i], ortho[i]);
        // The active unit is part of the contract: a caller that binds a texture without choosing
        // a unit first would bind it to this one.
        GLint active = 0;
        gl->glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        QCOMPARE(active, GLint(GL_TEXTURE8));
        m_gl.processor()->release();
        gl->glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        QCOMPARE(program, 0);
        // OpenGL keeps an error until it is asked for, so one question at the end covers the calls
        // above.
        QCOMPARE(gl->glGetError(), GLenum(GL_NO_ERROR));
    }

    // A message announced with ignoreMessage that never arrives fails the test, so these lines are
    // expectations and do more than silence the log.
    void setUpLogsItsPrograms()
    {
        QTest::ignoreMessage(QtDebugMsg, "glGetAttribLocation inVertexPos: 0");
        QTest::ignoreMessage(QtDebugMsg, "glGetAttribLocation inTextCoordinate: 1");
        QTest::ignoreMessage(QtDebugMsg, "ShaderProcessor: Main Shader compile and link successfully.");
        QTest::ignoreMessage(QtDebugMsg, "-------- GENERAL GPU INFO ----------");
        // The driver picks the vertex array's number, so a pattern takes the place of a fixed
        // text.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^VL VAO id: \\d+$"));
        QVERIFY(m_gl.setUp(ClipSettings(), Width, Height));
    }

    // The preview builds the placeholder program itself, from the same resources.
    void placeholderProgramBuilds()
    {
        QOpenGLShaderProgram program;
        QVERIFY(program.addShaderFromSourceFile(QOpenGLShader::Vertex, ":/base.v.glsl"));
        QVERIFY(program.addShaderFromSourceFile(QOpenGLShader::Fragment, ":/base.f.glsl"));
        QVERIFY2(program.link(), qPrintable(program.log()));
        // A program can link although a name is missing or was optimised away; its location is
        // then -1, which is why the names are checked after the link.
        QVERIFY(program.attributeLocation("inVertexPos") != -1);
        QVERIFY(program.attributeLocation("inTextCoordinate") != -1);
        QVERIFY(program.uniformLocation("uniPlaceHolder") != -1);
    }

    // Each failing step stops the set-up with its own message; the steps before it ran.
    void setUpFailures_data()
    {
        QTest::addColumn<QString>("shader");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("grading vertex shader")
            << "vl.v.glsl"
            << "uniMatrix * inVertexPos"
            << "uniMatrix * undeclared"
            << QStringList{"ShaderProcessor: Error when compiling VL vertex shader:",
                           "ShaderProcessor: Failed to initialize VL shaders program"};
        // The replacement drops the semicolon, a plain syntax error in the blur shader.
        QTest::newRow("blur fragment shader")
            << "blur.f.glsl"
            << "fragColor = frame;"
            << "fragColor = frame"
            << QStringList{"ShaderProcessor: Error when compiling Blur fragment shader:",
                           "ShaderProcessor: Failed to initialize Blur shaders program"};
        // Both uses of uniGrainSize become a constant, so the compiler drops the uniform and its
        // lookup fails though the shader compiles. The searched text spans a line break and must
        // match the shader's spacing exactly.
        QTest::newRow("uniform optimised away")
            << "vl.f.glsl"
            << "float(uniGrainSize[0]));\n    origin.y = mod(origin.y, float(uniGrainSize[1]))"
            << "1024.0);\n    origin.y = mod(origin.y, 1024.0)"
            << QStringList{"ShaderProcessor: unable to resolve \"uniGrainSize\" shader location",
                           "ShaderProcessor: Failed to resolve VL shader variables location"};
        // The processor sets the variants' uniforms by the numbers the program's enum gives them.
        QTest::newRow("uniform moved from its location")
            << "vl.f.glsl"
            << "layout(location = 15) uniform float uniStockCurveAmount;"
            << "layout(location = 50) uniform float uniStockCurveAmount;"
            << QStringList{
                   "ShaderProcessor: \"uniStockCurveAmount\" of the grading program is at location 50, "
                   "not 15",
                   "ShaderProcessor: Failed to resolve VL shader variables location"};
    }
    void setUpFailures()
    {
        QFETCH(QString, shader);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, messages);
        {
            // The inner block ends the override before the last set-up, which must find the
            // built-in shaders again.
            ShaderOverride override(shader, from, to);
            QVERIFY(override.isActive());
            for (const QString& message : messages)
                QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
            QVERIFY(!m_gl.setUp(ClipSettings(), Width, Height));
        }
        // A good set-up after the failed one shows that the failure left nothing behind that
        // blocks the next try.
        QVERIFY(m_gl.setUp(ClipSettings(), Width, Height));
    }

    void setUpNeedsAClip()
    {
        // Built without the harness, because the call under test is initialize() with no clip at
        // all.
        std::unique_ptr<ShaderProcessor> processor(new ShaderProcessor(nullptr));
        QTest::ignoreMessage(QtDebugMsg, "ShaderProcessor: No clip to initialize for");
        QVERIFY(!processor->initialize(nullptr, nullptr, 0, 0, Stretch));
    }

private:
    GlHarness m_gl;
};

// This main creates a GUI application object, which Qt needs before an OpenGL context can be made.
QTEST_MAIN(TestShaderSetup)
#include "tst_shadersetup.moc"
