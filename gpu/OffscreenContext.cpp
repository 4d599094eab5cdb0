/*
 * Makes an invisible surface and a GL context and leaves the context current on the calling
 * thread. The outcome is held in m_functions alone: it stays null when the context or its 4.0
 * functions cannot be had, and isValid reports just that.
 */
#include "gpu/OffscreenContext.h"

#include <QDebug>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_0_Core>

namespace Velora {

OffscreenContext::OffscreenContext()
{
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // No vertical sync: frames are paced by their own work only.
    format.setSwapInterval(0);
    m_surface.reset(new QOffscreenSurface());
    m_surface->setFormat(format);
    m_surface->create();
    m_context.reset(new QOpenGLContext());
    m_context->setFormat(format);
    if (!m_context->create() || !m_context->makeCurrent(m_surface.get())) {
        qWarning() << "No OpenGL 4.0 core context";
        return;
    }
    auto* functions = m_context->versionFunctions<QOpenGLFunctions_4_0_Core>();
    if (functions && functions->initializeOpenGLFunctions())
        m_functions = functions;
}

OffscreenContext::~OffscreenContext()
{
    // Released first; the members then go in reverse order, the context before the surface it was
    // current on.
    if (m_functions)
        m_context->doneCurrent();
}

bool OffscreenContext::makeCurrent()
{
    return m_context->makeCurrent(m_surface.get());
}

} // namespace Velora
