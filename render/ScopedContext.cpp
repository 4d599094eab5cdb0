/*
 * Binds a context to a surface for one scope; m_current remembers whether that worked.
 */
#include "render/ScopedContext.h"

#include <QOpenGLContext>
#include <QSurface>

namespace Velora {

ScopedContext::ScopedContext(QOpenGLContext* context, QSurface* surface)
    : m_context(context), m_surface(surface), m_current(context && context->makeCurrent(surface))
{
}

ScopedContext::~ScopedContext()
{
    if (!m_current)
        return;
    // The swap comes first, while the context is still current.
    m_context->swapBuffers(m_surface);
    m_context->doneCurrent();
}

} // namespace Velora
