#include "gpu/PreviewSurface.h"

#include "gpu/PlaceholderPainter.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_0_Core>
#include <QWindow>

namespace Velora {

PreviewSurface::PreviewSurface(QWindow* window) : m_window(window) {}

PreviewSurface::~PreviewSurface()
{
    destroy();
}

bool PreviewSurface::createContext()
{
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // Frames are paced by the timer, not by the display.
    format.setSwapInterval(0);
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
    m_window->setFormat(m_context->format());
    if (!m_context->makeCurrent(m_window)) {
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
    makeCurrent();
    m_functions->glDisable(GL_DEPTH_TEST);
    m_functions->glDepthFunc(GL_NEVER);
    m_functions->glDepthMask(GL_FALSE);
    return true;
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
    destroyPlaceholder();
    m_placeholder.reset();
    m_functions.reset();
    m_context->doneCurrent();
    m_context.reset();
}

bool PreviewSurface::isCurrent() const
{
    return m_functions && m_context && QOpenGLContext::currentContext() == m_context.get();
}

void PreviewSurface::makeCurrent()
{
    m_context->makeCurrent(m_window);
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
    if (!exposed)
        m_pictureShown = false;
}

} // namespace Velora
