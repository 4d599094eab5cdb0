#pragma once

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <array>

namespace Velora {

// Owns Count GL object names of one kind, made together and deleted together with the context
// that made them. For the kinds whose Qt classes would not do: QOpenGLTexture makes immutable
// storage its own way, QOpenGLFramebufferObject makes its own attachments. Deleted with another
// context current (or none: a window whose surface went first), the names would free the wrong
// objects, so they are left to their context, which frees them when it is deleted, as Qt's own
// wrappers do.
template <void (QOpenGLFunctions::*Generate)(GLsizei, GLuint*),
          void (QOpenGLFunctions::*Delete)(GLsizei, const GLuint*), int Count>
class GLNames
{
public:
    GLNames() = default;
    ~GLNames() { reset(); }
    GLNames(const GLNames&) = delete;
    GLNames& operator=(const GLNames&) = delete;

    // With the context current; any names held before are deleted first.
    void create()
    {
        reset();
        m_context = QOpenGLContext::currentContext();
        if (m_context)
            (m_context->functions()->*Generate)(Count, m_names.data());
    }
    void reset()
    {
        if (!isCreated())
            return;
        if (QOpenGLContext::currentContext() == m_context)
            (m_context->functions()->*Delete)(Count, m_names.data());
        else
            qDebug() << "GL names left to their context, which is not current";
        m_names.fill(0);
        m_context = nullptr;
    }

    bool isCreated() const { return m_names[0] != 0; }
    GLuint operator[](int index) const { return m_names[size_t(index)]; }

private:
    std::array<GLuint, Count> m_names{};
    QOpenGLContext* m_context = nullptr;
};

template <int Count>
using GLTextures = GLNames<&QOpenGLFunctions::glGenTextures, &QOpenGLFunctions::glDeleteTextures, Count>;
using GLFramebuffer =
    GLNames<&QOpenGLFunctions::glGenFramebuffers, &QOpenGLFunctions::glDeleteFramebuffers, 1>;
using GLRenderbuffer =
    GLNames<&QOpenGLFunctions::glGenRenderbuffers, &QOpenGLFunctions::glDeleteRenderbuffers, 1>;

} // namespace Velora
