#pragma once

#include "gpu/GLNames.h"

#include <QOpenGLFunctions_4_0_Core>

#include <memory>

class QOpenGLBuffer;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

namespace Velora {

// The preview's two placeholder pictures of the data root's resources folder: one with no clip,
// one for a clip that could not be read; drawn over the viewport bound when draw is called.
// Its program, vertex array, buffers and textures belong to the context current at create, and
// must be destroyed with it current.
class PlaceholderPainter
{
public:
    explicit PlaceholderPainter(QOpenGLFunctions_4_0_Core* gl);
    ~PlaceholderPainter();
    PlaceholderPainter(const PlaceholderPainter&) = delete;
    PlaceholderPainter& operator=(const PlaceholderPainter&) = delete;

    // Builds the program, the quad and both pictures; false after a debug line naming the step
    // that failed. A picture file that cannot be read is fatal.
    bool create();
    void destroy();
    // Draws the second picture for an unreadable clip, else the first.
    void draw(bool invalidItem);

private:
    void checkError(const char* step);
    bool createProgram();
    bool createQuad();
    void createTextures();

    QOpenGLFunctions_4_0_Core* m_gl;
    std::unique_ptr<QOpenGLVertexArrayObject> m_vertexArray;
    std::unique_ptr<QOpenGLBuffer> m_vertexBuffer;
    std::unique_ptr<QOpenGLBuffer> m_texCoordBuffer;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    GLTextures m_textures{2};
    int m_inVertexPos = -1;
    int m_inTextCoordinate = -1;
    int m_uniPlaceHolder = -1;
};

} // namespace Velora
