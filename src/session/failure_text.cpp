// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "failure_text.h"

#include "port_control.h"
#include "serial_devices.h"

#include <QStringList>

namespace hydravelon
{

namespace
{

// The hint starts with a space, so it follows the sentence before it; on Windows there is none.
QString AssignHint(const QString& com, int port)
{
#ifdef Q_OS_WIN
    Q_UNUSED(com);
    Q_UNUSED(port);
    return {};
#else
    return u" Zařízení přiřadíte portu " + com + u" příkazem „hydravelon --assign-port "
        + QString::number(port) + u" ZAŘÍZENÍ“; sériová zařízení vypíše „hydravelon --list-ports“.";
#endif
}

QString WithReason(QString tip, const QString& why)
{
    // The reason goes on its own line, and only when there is one and it is not the tip itself, so
    // the same text never shows twice.
    if (!why.isEmpty() && why != tip)
        tip += u'\n' + why;
    return tip;
}

// "COMn = DEVICE (description, výrobce …, sériové číslo …)", as far as the system knows them.
QString DeviceText(int port, const QString& device)
{
    QString text = u"COM" + QString::number(port) + u" = " + device;
    // Only the first device whose path matches is used; with no match the text stays "COMn =
    // device".
    for (const SerialDevice& known : SerialDevices()) {
        if (known.path != device)
            continue;
        QStringList parts;
        if (!known.description.isEmpty())
            parts << known.description;
        if (!known.manufacturer.isEmpty())
            parts << u"výrobce " + known.manufacturer;
        if (!known.serialNumber.isEmpty())
            parts << u"sériové číslo " + known.serialNumber;
        // The parentheses are added only when at least one part is known, so empty fields never
        // leave "()".
        if (!parts.isEmpty())
            text += u" (" + parts.join(u", ") + u')';
        break;
    }
    return text;
}

// The settings the line cannot take, in the words of the lists.
QString RefusedSettingsText(const LineFailure& failure)
{
    const LineSettings& asked = failure.settings;
    QStringList refused;
    // Each bit of the refused mask adds the setting that was asked for.
    if (failure.refused & LineFailure::kBaudRate)
        refused << u"rychlost " + QString::number(asked.baudRate) + u" Bd";
    if (failure.refused & LineFailure::kParity)
        refused << u"kód parity " + QString::number(asked.parity);
    if (failure.refused & LineFailure::kDataBits)
        refused << QString::number(asked.dataBits) + u" datových bitů";
    if (failure.refused & LineFailure::kStopBits)
        refused << (asked.stopBits == 1 ? u"1,5 stop bitu"_qs
                                        : u"kód stop bitů "_qs + QString::number(asked.stopBits));
    return refused.join(u", ");
}

} // namespace

QString FailureText(int port, const LineFailure& failure)
{
    using Kind = LineFailure::Kind;
    const QString com = u"COM" + QString::number(port);
    switch (failure.kind) {
    case Kind::None:
        return {};
    case Kind::NoDevice:
        // An empty device means COMn's link points nowhere. The link may itself be missing, and
        // then the target in the text is blank.
        if (failure.device.isEmpty()) {
            const auto link = LinkOfPort(port);
            return u"Odkaz " + com + u" vede na " + (link ? link->target : QString())
                + u", které neexistuje: zařízení není připojeno." + AssignHint(com, port);
        }
        return u"Zařízení " + failure.device + u" neexistuje: není připojeno."
            + AssignHint(com, port);
    case Kind::NotADevice:
        return failure.device + u" není sériové zařízení." + AssignHint(com, port);
    case Kind::AccessDenied:
        return u"Přístup k " + failure.device
            + u" byl odepřen. Přidejte se do skupiny dialout (sudo adduser $USER dialout) a "
              u"znovu se přihlaste.";
    case Kind::InUse:
        return failure.device + u" používá jiný program.";
    case Kind::UnsupportedSetting:
        return u"Linka nepřijme nastavení: "
            + (failure.refused != 0 ? RefusedSettingsText(failure) : failure.detail) + u'.';
    case Kind::Disconnected:
        return u"Zařízení " + failure.device
            + u" bylo odpojeno. Program ho každou sekundu zkouší znovu otevřít.";
    case Kind::Other:
        // Other, like any kind the switch does not return for, gets the general text with the
        // detail.
        break;
    }
    return com + u" nelze otevřít: " + failure.detail;
}

QString StatusToolTip(const std::optional<std::int16_t>& port, const QString& why)
{
    // A missing port and port 0, which PortOfSetting() gives for 8, both get the note about ports
    // 1 to 7.
    return WithReason(port && *port != 0 ? PortDeviceText(*port)
                                         : QStringLiteral("První seznam nenabízí port 1 až 7."),
        why);
}

QString StatusToolTip(int port, const QString& device, const QString& why)
{
    // An empty device asks PortDeviceText() for whatever COMn opens; a named one looks up that
    // device's description.
    return WithReason(device.isEmpty() ? PortDeviceText(port) : DeviceText(port, device), why);
}

} // namespace hydravelon
