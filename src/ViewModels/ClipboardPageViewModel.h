#pragma once
// The clipboard settings of the settings menu: text, files, images and image
// quality. Each property reads its setting when asked; each set writes it,
// notifies, and hands the library's three clipboard switches (text, image,
// image quality) to it at once. Files are read by the clipboard facade at
// each use. Each page makes its own.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::ViewModels {

class ClipboardPageViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool TextEnabled READ TextEnabled WRITE SetTextEnabled NOTIFY TextEnabledChanged)
    Q_PROPERTY(bool FileEnabled READ FileEnabled WRITE SetFileEnabled NOTIFY FileEnabledChanged)
    Q_PROPERTY(bool ImageEnabled READ ImageEnabled WRITE SetImageEnabled NOTIFY ImageEnabledChanged)
    Q_PROPERTY(bool PreserveQuality READ PreserveQuality WRITE SetPreserveQuality NOTIFY PreserveQualityChanged)
public:
    using QObject::QObject;

    bool TextEnabled() const;
    void SetTextEnabled(bool v);
    bool FileEnabled() const;
    void SetFileEnabled(bool v);
    bool ImageEnabled() const;
    void SetImageEnabled(bool v);
    bool PreserveQuality() const;
    void SetPreserveQuality(bool v);

    // The stored text, image and image-quality switches to the library.
    static void PushConfig();

Q_SIGNALS:
    void TextEnabledChanged();
    void FileEnabledChanged();
    void ImageEnabledChanged();
    void PreserveQualityChanged();
};

} // namespace HDS::Client::ViewModels
