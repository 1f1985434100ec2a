/*
 * Keeps no state of its own: the getters read the stored clipboard settings and the setters write
 * them. A setter stores the value, emits its signal, gives the value to the facade and ends in
 * PushConfig, which reads the settings again, so the store has to come first.
 */
#include "ViewModels/ClipboardPageViewModel.h"

#include "Core/Config.h"
#include "Remote/CoreClipboard.h"

namespace HDS::Client::ViewModels {

void ClipboardPageViewModel::PushConfig()
{
    const auto& c = Config::Clipboard();
    CoreClipboard::Clipboard_SetConfig(c.TextEnabled, c.ImageEnabled, c.PreserveQuality);
}

bool ClipboardPageViewModel::TextEnabled() const { return Config::Clipboard().TextEnabled; }
bool ClipboardPageViewModel::FileEnabled() const { return Config::Clipboard().FileEnabled; }
bool ClipboardPageViewModel::ImageEnabled() const { return Config::Clipboard().ImageEnabled; }
bool ClipboardPageViewModel::PreserveQuality() const { return Config::Clipboard().PreserveQuality; }

void ClipboardPageViewModel::SetTextEnabled(bool v)
{
    Config::Clipboard().TextEnabled = v;
    // Emitted after the store because a bound view calls the getter again on this signal and must
    // find the new value.
    Q_EMIT TextEnabledChanged();
    CoreClipboard::SetTextEnabled(v);
    PushConfig();
}

void ClipboardPageViewModel::SetFileEnabled(bool v)
{
    Config::Clipboard().FileEnabled = v;
    Q_EMIT FileEnabledChanged();
    CoreClipboard::SetFileEnabled(v);
    // The file switch is not one of the three values sent here, so they go out as they are stored.
    PushConfig();
}

void ClipboardPageViewModel::SetImageEnabled(bool v)
{
    Config::Clipboard().ImageEnabled = v;
    Q_EMIT ImageEnabledChanged();
    CoreClipboard::SetImageEnabled(v);
    PushConfig();
}

void ClipboardPageViewModel::SetPreserveQuality(bool v)
{
    Config::Clipboard().PreserveQuality = v;
    Q_EMIT PreserveQualityChanged();
    CoreClipboard::SetPreserveQuality(v);
    PushConfig();
}

} // namespace HDS::Client::ViewModels
