#pragma once

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions_4_0_Core;

namespace Velora {

// A hidden OpenGL 4.0 core context on an off-screen surface of its own, current from
// construction on the thread that made it (the GUI thread: the surface needs it), without
// vertical sync. For the programs that grade outside an export: the tests and the benchmarks.
class OffscreenContext
{
public:
    OffscreenContext();
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    bool isValid() const { return m_functions != nullptr; }
    QOpenGLContext* context() const { return m_context.get(); }
    // Owned by the context.
    QOpenGLFunctions_4_0_Core* functions() const { return m_functions; }
    bool makeCurrent();

private:
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    QOpenGLFunctions_4_0_Core* m_functions = nullptr;
};

} // namespace Velora
