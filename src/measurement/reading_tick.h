#pragma once

#include <QLocale>

namespace hydravelon
{

class FormTexts;
class RS232;
struct MeterState;

// At most this many bytes are taken from the line in one run. It is far above what 115200 baud
// delivers in 100 ms (about 1.2 KB) and keeps a line that floods from holding the window; what
// is left waits in the serial library for the next run.
inline constexpr int kMaxBytesPerTick = 16 * 1024;

// Re-reads the flow constant from Text3 and, while a port is in use, drains the bytes the line
// holds into one text and shows it as the frequency (Text1) and the flow (Text2).
void ReadingTick(MeterState& state, RS232& line, FormTexts& form, const QLocale& locale);

} // namespace hydravelon
