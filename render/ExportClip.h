#pragma once

#include "render/RenderStatus.h"

#include <QString>

#include <atomic>
#include <memory>

namespace Velora {

class AssetMetadata;
class OffscreenRenderer;
class ScopedContext;
class SequenceItem;
class WinSourceReader;
struct t_OutputSettings;

// What every part of one clip's export shares: the clip and the run's settings, the run's
// running flag, the clip's source reader, the renderer whose passes grade the frames and whose
// signal carries the progress, and the reason the export failed.
class ExportClip
{
public:
    // running: the run's flag, shared by every renderer of it; cleared to cancel.
    ExportClip(OffscreenRenderer& renderer, std::atomic<bool>* running);
    ~ExportClip();
    ExportClip(const ExportClip&) = delete;
    ExportClip& operator=(const ExportClip&) = delete;

    void setClip(const SequenceItem* item, const t_OutputSettings* settings);
    // Opens the clip with a reader without video processing, at its starting point.
    bool openReader();

    const SequenceItem& item() const { return *m_item; }
    const AssetMetadata& asset() const;
    const t_OutputSettings& settings() const { return *m_settings; }
    WinSourceReader& reader() const { return *m_reader; }
    // The GPU passes and the output's names.
    OffscreenRenderer& renderer() const { return m_renderer; }
    bool isRunning() const { return m_running->load(); }
    // Whether the renderer's context a frame holds is current; the reason kept when it is not.
    bool isCurrent(const ScopedContext& context);

    // status: frames written so far, or a RenderStatus.
    void report(int status);
    void report(RenderStatus status) { report(int(status)); }
    // A message for the error dialog, logged as written, and its plain text kept for the row.
    void critical(const char* text);
    void critical(const QString& text);
    // Why the export failed, as plain text for the clip's queue row.
    const QString& errorText() const { return m_errorText; }
    void setErrorText(const QString& text) { m_errorText = text; }
    // What a finished export has to say of its source (damage concealed), as plain text for the
    // clip's queue row; empty when nothing.
    const QString& notice() const { return m_notice; }
    void setNotice(const QString& text) { m_notice = text; }
    void logNewFile() const;
    // Whether an export that was not cancelled ended before its range did: its pictures, the
    // last ending at pictureEnd (the clip's time, 100 ns), stop short of the out point's time by
    // more than half a frame (by more than the count's error too when the range runs to the
    // clip's end). Pictures are not counted against frames: where they do not keep to the clip's
    // rate, a range holds more or fewer of them than frame numbers. The failure's text then says
    // how many were written.
    bool endedEarly(int written, double pictureEnd);

    // Between samples and frames: queued calls to the render thread's objects arrive.
    static void processEvents();
    // A message written for the error dialog, as the queue row shows it.
    static QString plainText(const QString& text);

private:
    OffscreenRenderer& m_renderer;
    std::atomic<bool>* m_running;
    const SequenceItem* m_item = nullptr;
    const t_OutputSettings* m_settings = nullptr;
    std::unique_ptr<WinSourceReader> m_reader;
    QString m_errorText;
    QString m_notice;
};

} // namespace Velora
