// The failure texts: a message with ErrorDetail filled in, and the end page's report.
#include "core/failures.h"
#include "core/archive.h"
#include "core/globals.h"
#include "wizard/messages.h"
#include "core/text_format.h"

// Uses FormatText only when message 7.index has an argument. A message without one is copied as it
// stands, and ErrorDetail is then left out.
void FormatDetailMessage(char* buffer, uint32_t size, int index)
{
    const char* text = GetText(TextGroupMessages, index);
    if (HasTextArgument(text))
        FormatText(buffer, size, text, ErrorDetail);
    else
        CopyText(buffer, size, text);
}

void FormatFailureReport(char* buffer, uint32_t size)
{
    char reason[MessageBufferSize];
    reason[0] = 0;
    // State 31 builds its reason from parts. Every other state uses its own message
    // 7.InstallState, with ErrorDetail filled in by FormatDetailMessage.
    if (InstallState == MessageInvalidData) {
        CopyText(reason, sizeof reason, ErrorDetail);
        // The ": " separator is added only after a non-empty detail, so an empty ErrorDetail
        // leaves just the message.
        if (ErrorDetail[0])
            AppendText(reason, sizeof reason, ": ");
        char message[MessageBufferSize];
        FormatDetailMessage(message, sizeof message, MessageInvalidData);
        AppendText(reason, sizeof reason, message);
        if (LastCodecStatus) {
            static const char hex[] = "0123456789ABCDEF";
            char suffix[] = " (error 0000)";
            for (int i = 0; i < 4; ++i)
                suffix[8 + i] = hex[(LastCodecStatus >> (12 - 4 * i)) & 0xF];
            AppendText(reason, sizeof reason, suffix);
        }
    } else {
        FormatDetailMessage(reason, sizeof reason, InstallState);
    }
    FormatText(buffer, size, GetText(PageType::EndPage, 5), reason);
}
