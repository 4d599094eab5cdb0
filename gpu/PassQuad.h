#pragma once

#include <QOpenGLBuffer>
#include <QOpenGLVertexArrayObject>

class QOpenGLShaderProgram;

namespace Velora {

// The two triangles a pass draws over its whole target (6 vertices), with the texture
// coordinates of that pass, in a vertex array that feeds a program's two inputs.
class PassQuad
{
public:
    PassQuad();

    // With the program bound for the while; false, after a debug message that names the main or
    // the blur quad, when an object cannot be made.
    bool create(QOpenGLShaderProgram& program, const float* textureCoordinates, GLint positionLocation,
                GLint coordinateLocation, bool blur);
    bool isCreated() const { return m_vertexArray.isCreated(); }
    void bind() { m_vertexArray.bind(); }
    void release() { m_vertexArray.release(); }

    GLuint vertexArrayId() const { return m_vertexArray.objectId(); }
    GLuint positionBufferId() const { return m_positions.bufferId(); }
    GLuint coordinateBufferId() const { return m_coordinates.bufferId(); }

private:
    QOpenGLVertexArrayObject m_vertexArray;
    QOpenGLBuffer m_positions;
    QOpenGLBuffer m_coordinates;
};

} // namespace Velora
