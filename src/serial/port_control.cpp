#include "port_control.h"

#include "conversions.h"
#include "form_texts.h"
#include "meter_state.h"
#include "rs232.h"

#include <QString>

namespace hydravelon
{

namespace
{

std::optional<double> ListSetting(const FormTexts& form, int list)
{
    const auto number = LeadingNumber(form.ComboText(list));
    if (!number)
        return std::nullopt;
    return RoundDown(*number);
}

// A port number outside 16 bits can name no port that is open; there is nothing to call.
void ReleasePort(const MeterState& state, RS232& line)
{
    const auto port = ToInt16(state.port);
    if (!port)
        return;
    line.DTR(*port, 0);
    line.RTS(*port, 0);
    line.CLOSECOM(*port);
}

} // namespace

void StartMeasurement(MeterState& state, RS232& line, FormTexts& form)
{
    const auto requested = ListSetting(form, 1);
    if (!requested)
        return;
    state.port = requested;
    const auto whole = ToInt32(state.port);
    if (!whole)
        return;
    // Two's complement AND: -1 gives 7, 9 gives 1, 8 gives 0.
    state.port = *whole & 7;

    const auto baudRate = ListSetting(form, 2);
    const auto parity = ListSetting(form, 3);
    const auto dataBits = ListSetting(form, 4);
    const auto stopBits = ListSetting(form, 5);
    const auto bufferSetting = ListSetting(form, 6);
    if (!baudRate || !parity || !dataBits || !stopBits || !bufferSetting)
        return;

    std::int16_t opened = 0;
    if (*state.port != 0) {
        const auto port = ToInt16(state.port);
        const auto baud = ToInt32(baudRate);
        const auto parityCode = ToInt16(parity);
        const auto bits = ToInt16(dataBits);
        const auto stopCode = ToInt16(stopBits);
        const auto buffer = ToInt16(bufferSetting);
        if (!port || !baud || !parityCode || !bits || !stopCode || !buffer)
            return;
        opened = line.OPENCOM(*port, *baud, *parityCode, *bits, *stopCode, 100, *buffer);
    }
    form.SetLabel1(QString::fromUtf16(opened == 0 ? kStatusFailed : kStatusOpen));
    if (opened == 0)
        state.port = 0;
}

void StopMeasurement(const MeterState& state, RS232& line, FormTexts& form)
{
    if (const auto port = ToInt16(state.port))
        line.CLOSECOM(*port);
    form.SetLabel1(QString::fromUtf16(kStatusStopped));
    form.SetText1(QStringLiteral(" "));
    form.SetText2(QStringLiteral(" "));
}

void ExitProgram(const MeterState& state, RS232& line, const std::function<void()>& endProgram)
{
    ReleasePort(state, line);
    endProgram();
}

void WindowUnload(const MeterState& state, RS232& line)
{
    ReleasePort(state, line);
}

} // namespace hydravelon
