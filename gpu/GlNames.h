#pragma once

#include <QOpenGLFunctions_4_0_Core>

#include <vector>

namespace Velora {

// Names of one kind of OpenGL object, generated together and deleted together, through the
// functions of their context, when the owner goes (its context current then, as for every
// other GL object of the processor). Before generate() it holds no name and deletes nothing.
class GlNames
{
public:
    enum Kind
    {
        Textures,
        Framebuffers
    };

    GlNames(QOpenGLFunctions_4_0_Core* gl, Kind kind, int count);
    ~GlNames();
    GlNames(const GlNames&) = delete;
    GlNames& operator=(const GlNames&) = delete;

    void generate();
    GLuint operator[](int index) const { return m_names[size_t(index)]; }
    int count() const { return int(m_names.size()); }

private:
    QOpenGLFunctions_4_0_Core* m_gl;
    Kind m_kind;
    std::vector<GLuint> m_names;
    bool m_generated = false;
};

} // namespace Velora
