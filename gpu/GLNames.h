#pragma once

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <vector>

namespace Velora {

// Owns a count of GL object names of one kind, made together and deleted together with the context
// that made them. For the kinds whose Qt classes would not do: QOpenGLTexture makes immutable
// storage its own way, QOpenGLFramebufferObject makes its own attachments. Deleted with another
// context current (or none: a window whose surface went first), the names would free the wrong
// objects, so they are left to their context, which frees them when it is deleted, as Qt's own
// wrappers do.
template <void (QOpenGLFunctions::*Generate)(GLsizei, GLuint*),
          void (QOpenGLFunctions::*Delete)(GLsizei, const GLuint*)>
class GLNames
{
public:
    explicit GLNames(int count = 1) : m_names(size_t(count), 0u) {}
    ~GLNames() { reset(); }
    GLNames(const GLNames&) = delete;
    GLNames& operator=(const GLNames&) = delete;

    // With the context current; any names held before are deleted first.
    void create()
    {
        reset();
        m_context = QOpenGLContext::currentContext();
        if (m_context)
            (m_context->functions()->*Generate)(GLsizei(m_names.size()), m_names.data());
    }
    void reset()
    {
        if (!isCreated())
            return;
        if (QOpenGLContext::currentContext() == m_context)
            (m_context->functions()->*Delete)(GLsizei(m_names.size()), m_names.data());
        else
            qDebug() << "GL names left to their context, which is not current";
        std::fill(m_names.begin(), m_names.end(), 0u);
        m_context = nullptr;
    }

    bool isCreated() const { return m_names[0] != 0; }
    GLuint operator[](int index) const { return m_names[size_t(index)]; }
    int count() const { return int(m_names.size()); }

private:
    std::vector<GLuint> m_names;
    QOpenGLContext* m_context = nullptr;
};

using GLTextures = GLNames<&QOpenGLFunctions::glGenTextures, &QOpenGLFunctions::glDeleteTextures>;
using GLFramebuffers = GLNames<&QOpenGLFunctions::glGenFramebuffers, &QOpenGLFunctions::glDeleteFramebuffers>;
using GLRenderbuffers =
    GLNames<&QOpenGLFunctions::glGenRenderbuffers, &QOpenGLFunctions::glDeleteRenderbuffers>;

} // namespace Velora
