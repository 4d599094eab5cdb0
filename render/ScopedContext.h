#pragma once

class QOpenGLContext;
class QSurface;

namespace Velora {

// An OpenGL context current on a surface for as long as the holder lives: made current when it
// is made, and when it goes, its buffers swapped (as every frame of an export ends) and the
// context released, on every path out of the scope. A context that could not be made current is
// left alone.
class ScopedContext
{
public:
    ScopedContext(QOpenGLContext* context, QSurface* surface);
    ~ScopedContext();
    ScopedContext(const ScopedContext&) = delete;
    ScopedContext& operator=(const ScopedContext&) = delete;

    bool isCurrent() const { return m_current; }

private:
    QOpenGLContext* m_context;
    QSurface* m_surface;
    bool m_current;
};

} // namespace Velora
