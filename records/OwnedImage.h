#pragma once

#include <QImage>

#include <memory>

namespace Velora {

// An optional image owned by its holder; copying the holder copies the image, so two holders
// never share one image object.
class OwnedImage
{
public:
    OwnedImage() = default;
    OwnedImage(const OwnedImage& other) : m_image(other.m_image ? new QImage(*other.m_image) : nullptr) {}
    OwnedImage& operator=(const OwnedImage& other)
    {
        if (this != &other)
            m_image.reset(other.m_image ? new QImage(*other.m_image) : nullptr);
        return *this;
    }

    QImage* get() const { return m_image.get(); }
    void reset(QImage* image)
    {
        if (image != m_image.get())
            m_image.reset(image);
    }

private:
    std::unique_ptr<QImage> m_image;
};

} // namespace Velora
