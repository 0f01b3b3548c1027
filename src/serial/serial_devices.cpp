// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serial_devices.h"

#include "port_location.h"
#include "serial_devices_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>
#include <algorithm>

namespace hydravelon
{

namespace
{

// Copies what Qt reports of one port into a SerialDevice; the vendor and product ids stay empty,
// not zero, where Qt reports none, and byIdPath stays empty where no stable name leads to the
// path.
SerialDevice FromInfo(const QSerialPortInfo& info)
{
    SerialDevice device;
    device.path = info.systemLocation();
    device.byIdPath = system::StableDeviceName(device.path);
    device.description = info.description();
    device.manufacturer = info.manufacturer();
    device.serialNumber = info.serialNumber();
    if (info.hasVendorIdentifier())
        device.vendorId = info.vendorIdentifier();
    if (info.hasProductIdentifier())
        device.productId = info.productIdentifier();
    return device;
}

// The link of COMn in the link folder: port 3 gives the folder followed by "/com3".
QString LinkPath(int port)
{
    return PortLinkFolder() + u"/com" + QString::number(port);
}

} // namespace

std::vector<SerialDevice> SerialDevices()
{
    std::vector<SerialDevice> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices.push_back(FromInfo(info));
    // QString's operator< compares code units, so the order is by text: "/dev/ttyS10" sorts before
    // "/dev/ttyS2".
    std::sort(devices.begin(), devices.end(),
        [](const SerialDevice& a, const SerialDevice& b) { return a.path < b.path; });
    return devices;
}

QString PortDeviceText(int port)
{
    const QString device = DeviceForPort(port);
    QString text = u"COM" + QString::number(port) + u" = " + device;
    // An empty device is handled as a dangling link: the text then shows what the link names,
    // followed by a note that the device does not exist.
    if (device.isEmpty()) {
        // Only a link that leads nowhere names no device.
        const auto link = LinkOfPort(port);
        return text + (link ? link->target : QString()) + u" (zařízení neexistuje)";
    }
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // A device given as the full system location or as the bare port name both match; only the
        // first match adds details, and none are added when Qt knows no description, manufacturer
        // or serial number.
        if (info.systemLocation() != device && info.portName() != device)
            continue;
        QStringList known;
        if (!info.description().isEmpty())
            known << info.description();
        if (!info.manufacturer().isEmpty())
            known << u"výrobce " + info.manufacturer();
        if (!info.serialNumber().isEmpty())
            known << u"sériové číslo " + info.serialNumber();
        if (!known.isEmpty())
            text += u" (" + known.join(u", ") + u')';
        break;
    }
    return text;
}

std::optional<PortLink> LinkOfPort(int port)
{
    const QFileInfo link(LinkPath(port));
    if (!link.isSymLink())
        return std::nullopt;
    // QFileInfo::exists follows the link, so dangling is true exactly when the target is missing.
    return PortLink { port, link.symLinkTarget(), !link.exists() };
}

AssignOutcome AssignPort(int port, const QString& device)
{
    // An empty name would make the message below name nothing.
    if (device.isEmpty())
        return { false, QStringLiteral("Zařízení „“ (prázdný argument) neexistuje.") };
    // Made absolute against the current folder without resolving links, so a /dev/serial/by-id
    // name stays the target as given.
    const QString target = QFileInfo(device).absoluteFilePath();
    if (!QFileInfo::exists(target))
        return { false, target + u" neexistuje." };
    if (!system::IsCharacterDevice(target))
        return { false, target + u" není znakové zařízení (sériový port)." };

    const QString folder = PortLinkFolder();
    if (!QDir().mkpath(folder))
        return { false, u"Složku " + folder + u" nelze vytvořit." };
    // A new link under a temporary name, then renamed over the old one, so that COMn never
    // names nothing in between.
    const QString link = LinkPath(port);
    const QString fresh = link + u".new";
    // Any file already at the temporary name would make QFile::link fail, so it is removed first.
    QFile::remove(fresh);
    // If linking or the rename fails, the temporary link is removed and the old link, if any, is
    // left as it was.
    if (!QFile::link(target, fresh) || !system::ReplaceFile(fresh, link)) {
        QFile::remove(fresh);
        return { false, u"Odkaz " + link + u" nelze vytvořit." };
    }
    return { true,
        u"COM" + QString::number(port) + u" nyní otevírá " + target + u" (odkaz " + link + u")." };
}

} // namespace hydravelon
