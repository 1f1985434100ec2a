/*
 * Scans a piece of text by hand, one UTF-16 unit at a time, to decide whether it is a 32-bit
 * integer or typed input at all. The two checks are independent and keep no state; the clipboard
 * reader only supplies text for them.
 */
#include "Views/Components/NumberInput.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdint>

namespace HDS::Client::Views::Components {

namespace {
bool IsNumberSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}
} // namespace

bool NumberInput::ParsesAsInt32(QStringView text)
{
    qsizetype i = 0;
    qsizetype end = text.size();
    while (i < end && IsNumberSpace(text[i])) ++i;
    while (end > i && IsNumberSpace(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Blank text and a lone sign end here, since no digit is left.
    if (i == end) return false;
    // Magnitude up to 2^31, the most a negative number may have.
    constexpr int64_t Limit = int64_t{1} << 31;
    int64_t value = 0;
    for (; i < end; ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9') return false;
        value = value * 10 + (u - u'0');
        // Checking after each digit keeps value at or below 2^31 before the next multiplication,
        // so int64_t cannot overflow however long the text is.
        if (value > Limit) return false;
    }
    // 2147483648 passes only with a minus sign.
    return negative || value < Limit;
}

bool NumberInput::IsTextInput(QStringView text)
{
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

QString NumberInput::clipboardText(bool selection)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return {};
    if (selection && !clipboard->supportsSelection()) return {};
    return clipboard->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
}

} // namespace HDS::Client::Views::Components
