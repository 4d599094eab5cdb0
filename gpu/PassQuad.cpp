/*
 * Uploads the positions and texture coordinates of six vertices into two static buffers and
 * records both attribute layouts in one vertex array, so that a pass later binds that array alone
 * to draw. The program's two input locations must be known before this set-up.
 */
#include "gpu/PassQuad.h"

#include <QDebug>
#include <QOpenGLShaderProgram>

namespace Velora {

namespace {

// Clip-space corners of two triangles: (-1,-1), (-1,1), (1,1), then (-1,-1), (1,1), (1,-1). A
// caller's texture coordinates must follow the same vertex order.
const float QuadPositions[12] = {-1, -1, -1, 1, 1, 1, -1, -1, 1, 1, 1, -1};

} // namespace

PassQuad::PassQuad() : m_positions(QOpenGLBuffer::VertexBuffer), m_coordinates(QOpenGLBuffer::VertexBuffer) {}

bool PassQuad::create(QOpenGLShaderProgram& program, const float* textureCoordinates, GLint positionLocation,
                      GLint coordinateLocation, bool blur)
{
    program.bind();
    if (!m_vertexArray.create()) {
        qDebug() << "ShaderProcessor:"
                 << (blur ? "Could not instantiate blur VAO" : "Could not instantiate main VAO");
        return false;
    }
    m_vertexArray.bind();
    const struct
    {
        QOpenGLBuffer* buffer;
        const float* data;
        GLint location;
        const char* failure;
    } buffers[] = {
        {&m_positions, QuadPositions, positionLocation,
         blur ? "Could not instantiate blur vertice VBO" : "Could not instantiate main vertice VBO"},
        {&m_coordinates, textureCoordinates, coordinateLocation,
         blur ? "Could not instantiate blur texture VBO" : "Could not instantiate main texture VBO"}};
    for (const auto& b : buffers) {
        if (!b.buffer->create()) {
            qDebug() << "ShaderProcessor:" << b.failure;
            return false;
        }
        b.buffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
        b.buffer->bind();
        // Six vertices of two floats take 48 bytes, so textureCoordinates must point to at least
        // 12 floats.
        b.buffer->allocate(b.data, int(12 * sizeof(float)));
        program.setAttributeBuffer(b.location, GL_FLOAT, 0, 2);
        program.enableAttributeArray(b.location);
        // The vertex array has already recorded this buffer for its attribute, so unbinding it
        // loses nothing.
        b.buffer->release();
    }
    m_vertexArray.release();
    program.release();
    return true;
}

} // namespace Velora
