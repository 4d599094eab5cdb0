#pragma once

#include <QRect>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions_4_0_Core;
class QSurface;
class QWindow;

namespace Velora {

class PlaceholderPainter;

// The preview window's OpenGL 4.0 core context, with its functions and the placeholder pictures:
// prepared on an off-screen surface before the window is first shown, or else made at the
// window's first draw. A draw begins current on the window's framebuffer, cleared to black, and
// ends with a swap; the surface knows whether anything has been swapped onto the window since it
// was last exposed. GUI thread only.
class PreviewSurface
{
public:
    explicit PreviewSurface(QWindow* window);
    ~PreviewSurface();
    PreviewSurface(const PreviewSurface&) = delete;
    PreviewSurface& operator=(const PreviewSurface&) = delete;

    bool isCreated() const { return m_context != nullptr; }
    // The format asked of the window (no swap interval: the frames are paced by a timer), the
    // context made with it and made current on the window; false after a debug line naming what
    // failed.
    bool createContext();
    // The context, the functions and the placeholder made ahead, current on an off-screen
    // surface, and the no-clip picture drawn once there (software GL builds a program's code at
    // its first draw): the window's first exposure then only draws. Nothing is kept on failure,
    // for the window's first draw to try again and say why.
    bool prepare();
    // The 4.0 core functions, with the depth test off; false after a critical line.
    bool createFunctions();
    // The placeholder's objects, anew; drawn over the viewport set last.
    bool createPlaceholder();
    void destroyPlaceholder();
    void drawPlaceholder(bool invalidItem);
    // With the context current: the placeholder's objects and the functions, then the context.
    void destroy();

    QOpenGLContext* context() const { return m_context.get(); }
    bool isCurrent() const;
    void makeCurrent();
    void doneCurrent();
    // Current, the window's framebuffer bound and cleared to black.
    void beginDraw();
    void setViewport(const QRect& viewport);
    // Swaps what was drawn onto the window.
    void present();
    // Hidden or covered, the window no longer shows what was swapped onto it.
    void exposureChanged(bool exposed);
    bool hasShownPicture() const { return m_pictureShown; }

private:
    bool createContext(QSurface* surface);

    QWindow* m_window;
    // Current while the window has no platform surface yet; outlives the context.
    std::unique_ptr<QOffscreenSurface> m_offscreen;
    // Before the GL objects made with it, which are deleted with it current.
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOpenGLFunctions_4_0_Core> m_functions;
    std::unique_ptr<PlaceholderPainter> m_placeholder;
    bool m_pictureShown = false;
};

} // namespace Velora
