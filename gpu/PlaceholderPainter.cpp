/*
 * Draws one of two still pictures as a textured quad that fills the viewport. Set-up runs in a
 * fixed order: the program is linked first because the quad needs its attribute locations, then
 * the quad is recorded in a vertex array, then both pictures are uploaded. Drawing afterwards only
 * binds these objects and picks a texture, and leaves texture unit 0 active with no program or
 * vertex array bound.
 */
#include "gpu/PlaceholderPainter.h"

#include "records/BoundedImageReader.h"
#include "records/PathsHelper.h"

#include <QDebug>
#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <utility>

namespace Velora {

namespace {

// Two triangles, top left, bottom left, bottom right, then top left, bottom right, top right. Each
// pair in Coordinates belongs to the vertex at the same index, with (0,0) at the bottom left.
const float Positions[12] = {-1, 1, -1, -1, 1, -1, -1, 1, 1, -1, 1, 1};
const float Coordinates[12] = {0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1};
// The sampler uniform is set to this unit once, so uploads and draws must use the same one.
constexpr int Unit = 30;
const char* const Files[2] = {"placeholderVL.bin", "placeholderIF.bin"};
const QSize LargestPlaceholder(8192, 8192);
// Room for 8192 by 8192 pixels at four bytes each, 268,435,456 bytes, plus 1 MiB for what the file
// holds besides pixels. The LL suffix makes the product 64-bit.
constexpr qint64 LargestPlaceholderFile = 8192LL * 8192 * 4 + (1 << 20);

} // namespace

PlaceholderPainter::PlaceholderPainter(QOpenGLFunctions_4_0_Core* gl) : m_gl(gl) {}

PlaceholderPainter::~PlaceholderPainter() = default;

void PlaceholderPainter::checkError(const char* step)
{
    // Reading the error also clears it, so each call reports what was raised since the last read.
    // It only logs; the caller carries on.
    const GLenum error = m_gl->glGetError();
    if (error != GL_NO_ERROR)
        qDebug() << "can't create placeholder texture, err:" << error << step;
}

bool PlaceholderPainter::create()
{
    if (!createProgram() || !createQuad())
        return false;
    // Has no result to test, because every failure in it ends the process through qFatal.
    createTextures();
    return true;
}

bool PlaceholderPainter::createProgram()
{
    m_program.reset(new QOpenGLShaderProgram);
    if (!m_program->create()) {
        qDebug() << "can't create placeholder shader program";
        return false;
    }
    if (!m_program->addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/base.v.glsl"))) {
        qDebug() << "Error when compiling place holder vertex shader:";
        qDebug() << m_program->log();
        return false;
    }
    if (!m_program->addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/base.f.glsl"))) {
        qDebug() << "Error when compiling place holder fragment shader:";
        qDebug() << m_program->log();
        return false;
    }
    if (!m_program->link()) {
        qDebug() << "Error when linking placeholder shader:" << m_program->log();
        return false;
    }
    // Locations exist only after linking. The linker may drop an input the shaders do not use, and
    // its location is then -1, which counts as a failure here.
    const std::pair<const char*, int*> locations[] = {{"inVertexPos", &m_inVertexPos},
                                                      {"inTextCoordinate", &m_inTextCoordinate},
                                                      {"uniPlaceHolder", &m_uniPlaceHolder}};
    for (const auto& location : locations) {
        *location.second = location.second == &m_uniPlaceHolder
                               ? m_program->uniformLocation(location.first)
                               : m_program->attributeLocation(location.first);
        if (*location.second < 0) {
            qDebug().noquote()
                << QStringLiteral("unable to resolve \"%1\" shader location").arg(location.first);
            return false;
        }
    }
    // Setting a uniform needs the program bound. It stays bound on success, and createQuad
    // releases it.
    m_program->bind();
    m_gl->glActiveTexture(GL_TEXTURE0 + Unit);
    m_program->setUniformValue(m_uniPlaceHolder, Unit);
    return true;
}

bool PlaceholderPainter::createQuad()
{
    m_vertexArray.reset(new QOpenGLVertexArrayObject);
    if (!m_vertexArray->create()) {
        qDebug() << "Could not instantiate placeholder VAO";
        return false;
    }
    m_vertexArray->bind();
    std::unique_ptr<QOpenGLBuffer>* buffers[2] = {&m_vertexBuffer, &m_texCoordBuffer};
    const float* data[2] = {Positions, Coordinates};
    const int attributes[2] = {m_inVertexPos, m_inTextCoordinate};
    // Index 0 is the positions and index 1 the texture coordinates, in all three arrays above.
    for (int i = 0; i < 2; ++i) {
        buffers[i]->reset(new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer));
        QOpenGLBuffer* buffer = buffers[i]->get();
        if (!buffer->create() || !buffer->bind()) {
            qDebug() << "Could not instantiate main vertice VBO";
            return false;
        }
        buffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
        // Both arrays hold 12 floats, so the size of Positions, 48 bytes, fits either.
        buffer->allocate(data[i], int(sizeof Positions));
        // Takes its data from the buffer bound at this moment and stores that link in the bound
        // vertex array, so both must be bound before it.
        m_program->setAttributeBuffer(attributes[i], GL_FLOAT, 0, 2, 0);
        m_program->enableAttributeArray(attributes[i]);
        checkError("attribute");
        buffer->release();
    }
    m_vertexArray->release();
    m_program->release();
    return true;
}

void PlaceholderPainter::createTextures()
{
    const QString folder = PathsHelper::instance()->resourcesFolder();
    m_textures.create();
    GLenum error = m_gl->glGetError();
    if (error != GL_NO_ERROR) {
        qDebug() << "Can't create placeholder texture, err:" << error;
        qFatal("Error while loading ressources");
    }
    for (int i = 0; i < 2; ++i) {
        // The folder and file name are joined as they are, so the folder must end with a
        // separator. RGBA8888 matches the byte order given to glTexImage2D, and mirroring puts the
        // bottom row first, where GL expects it. A failed read stays null through both
        // conversions, so one check afterwards is enough.
        const QImage image = BoundedImageReader("tiff", LargestPlaceholder)
                                 .readFile(folder + QLatin1String(Files[i]), LargestPlaceholderFile)
                                 .convertToFormat(QImage::Format_RGBA8888)
                                 .mirrored();
        if (image.isNull()) {
            if (i == 0)
                qFatal("Can't create placeholder image!");
            qDebug() << "Can't create placeholder image!";
            qFatal("Error while loading ressources");
        }
        m_gl->glActiveTexture(GL_TEXTURE0 + Unit);
        m_gl->glBindTexture(GL_TEXTURE_2D, m_textures[i]);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Only level 0 is uploaded, and GL's default minifying filter would need mipmaps, leaving
        // the texture incomplete.
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Rows of four-byte pixels are always a multiple of 4 bytes long, so this alignment
        // matches the image's rows without padding.
        m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        m_gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_RGBA,
                           GL_UNSIGNED_BYTE, image.constBits());
        error = m_gl->glGetError();
        if (error != GL_NO_ERROR) {
            qDebug() << "Can't create placeholder texture, err:" << error;
            qFatal("Error while loading ressources");
        }
        m_gl->glBindTexture(GL_TEXTURE_2D, 0);
    }
    m_gl->glActiveTexture(GL_TEXTURE0);
}

void PlaceholderPainter::destroy()
{
    // Unbound before deletion, since GL keeps a deleted program alive while it is still current.
    if (m_program)
        m_program->release();
    // Their destructors delete the GL objects.
    m_program.reset();
    m_vertexBuffer.reset();
    m_texCoordBuffer.reset();
    m_vertexArray.reset();
    m_textures.reset();
}

void PlaceholderPainter::draw(bool invalidItem)
{
    // Before create and after destroy there is nothing to draw with, and the call does nothing.
    if (!m_program || !m_vertexArray)
        return;
    m_program->bind();
    checkError("program");
    m_vertexArray->bind();
    checkError("vertex array");
    m_gl->glActiveTexture(GL_TEXTURE0 + Unit);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_textures[invalidItem ? 1 : 0]);
    checkError("texture");
    // Six vertices, two triangles; the vertex array supplies both attributes, so no buffer is
    // bound here.
    m_gl->glDrawArrays(GL_TRIANGLES, 0, 6);
    checkError("draw");
    // Unbinds while the placeholder's unit is still active; after switching to unit 0 the call
    // would clear that unit's texture instead.
    m_gl->glBindTexture(GL_TEXTURE_2D, 0);
    m_gl->glActiveTexture(GL_TEXTURE0);
    m_vertexArray->release();
    m_program->release();
}

} // namespace Velora
