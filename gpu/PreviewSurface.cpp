/*
 * Owns the context and what is made with it, and wraps a draw from beginDraw through setViewport
 * to present. The context becomes ready either through prepare or through createContext,
 * createFunctions and createPlaceholder in that order, as each needs the one before. Once there is
 * a context, prepare does nothing more, and the drawing methods count on the context and the
 * functions being there.
 */
#include "gpu/PreviewSurface.h"

#include "gpu/PlaceholderPainter.h"

#include <QDebug>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_0_Core>
#include <QWindow>

namespace Velora {

namespace {

QSurfaceFormat previewFormat()
{
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // Frames are paced by the timer, not by the display.
    format.setSwapInterval(0);
    return format;
}

} // namespace

PreviewSurface::PreviewSurface(QWindow* window) : m_window(window) {}

PreviewSurface::~PreviewSurface()
{
    destroy();
}

bool PreviewSurface::createContext()
{
    return createContext(m_window);
}

bool PreviewSurface::createContext(QSurface* surface)
{
    const QSurfaceFormat format = previewFormat();
    m_window->setFormat(format);
    qDebug() << "Preview Format required:" << format;

    m_context.reset(new QOpenGLContext);
    qDebug() << "Preview Format requested:" << m_window->requestedFormat();
    m_context->setFormat(m_window->requestedFormat());
    if (!m_context->create()) {
        qDebug() << "Can't create openGL Context";
        return false;
    }
    qDebug() << "Preview Format acquired:" << m_context->format();
    // The driver may grant another format than the one requested; the window takes the granted
    // one, since a context can be made current only on a surface with a compatible format.
    m_window->setFormat(m_context->format());
    if (!m_context->makeCurrent(surface)) {
        qDebug() << "Can't make openGL Context current";
        return false;
    }
    qDebug() << "Current swap interval: " << m_context->format().swapInterval();
    return true;
}

bool PreviewSurface::createFunctions()
{
    m_functions.reset(new QOpenGLFunctions_4_0_Core);
    if (!m_functions->initializeOpenGLFunctions()) {
        qCritical() << "Can't initialize openGL functions!";
        m_functions.reset();
        return false;
    }
    m_functions->glDisable(GL_DEPTH_TEST);
    m_functions->glDepthFunc(GL_NEVER);
    m_functions->glDepthMask(GL_FALSE);
    return true;
}

bool PreviewSurface::prepare()
{
    if (m_context)
        return true;
    // Whatever context was current stays so.
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    // Taken now because createContext makes the new context current, after which the previous one
    // could no longer be asked for.
    QSurface* previousSurface = previous ? previous->surface() : nullptr;
    m_offscreen = std::make_unique<QOffscreenSurface>();
    m_offscreen->setFormat(previewFormat());
    m_offscreen->create();
    // The chain stops at the first failure, and the branch below then destroys whatever part was
    // made.
    const bool made = m_offscreen->isValid() && createContext(m_offscreen.get()) && createFunctions() &&
                      createPlaceholder();
    if (made) {
        m_functions->glBindFramebuffer(GL_FRAMEBUFFER, m_context->defaultFramebufferObject());
        m_functions->glViewport(0, 0, 16, 9);
        drawPlaceholder(false);
        // Waits until the GPU has finished the picture, so that the cost of the first draw is paid
        // here and not at the window's exposure.
        m_functions->glFinish();
        m_context->doneCurrent();
    } else {
        destroy();
    }
    // Both branches above leave no context current, so the previous one is put back whether or not
    // the preparation succeeded.
    if (previous && previousSurface)
        previous->makeCurrent(previousSurface);
    return made;
}

bool PreviewSurface::createPlaceholder()
{
    m_placeholder.reset(new PlaceholderPainter(m_functions.get()));
    return m_placeholder->create();
}

void PreviewSurface::destroyPlaceholder()
{
    if (m_placeholder)
        m_placeholder->destroy();
}

void PreviewSurface::drawPlaceholder(bool invalidItem)
{
    m_placeholder->draw(invalidItem);
}

void PreviewSurface::destroy()
{
    if (!m_context)
        return;
    // The order matters: the painter uses the functions, and both use the context, so they go
    // first. The off-screen surface goes last because the context may still be current on it until
    // doneCurrent.
    destroyPlaceholder();
    m_placeholder.reset();
    m_functions.reset();
    m_context->doneCurrent();
    m_context.reset();
    m_offscreen.reset();
}

bool PreviewSurface::isCurrent() const
{
    return m_functions && m_context && QOpenGLContext::currentContext() == m_context.get();
}

void PreviewSurface::makeCurrent()
{
    // handle() is null until the window has a platform surface. Without an off-screen surface the
    // window is the only choice, even then.
    if (m_window->handle() || !m_offscreen)
        m_context->makeCurrent(m_window);
    else
        m_context->makeCurrent(m_offscreen.get());
}

void PreviewSurface::doneCurrent()
{
    m_context->doneCurrent();
}

void PreviewSurface::beginDraw()
{
    makeCurrent();
    m_functions->glBindFramebuffer(GL_FRAMEBUFFER, m_context->defaultFramebufferObject());
    m_functions->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    m_functions->glClear(GL_COLOR_BUFFER_BIT);
}

void PreviewSurface::setViewport(const QRect& viewport)
{
    m_functions->glViewport(viewport.x(), viewport.y(), viewport.width(), viewport.height());
}

void PreviewSurface::present()
{
    m_context->swapBuffers(m_window);
    m_pictureShown = true;
}

void PreviewSurface::exposureChanged(bool exposed)
{
    // Being exposed again does not set the flag; only the next present does.
    if (!exposed)
        m_pictureShown = false;
}

} // namespace Velora
