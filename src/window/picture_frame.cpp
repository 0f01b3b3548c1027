// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "picture_frame.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGroupBox>

namespace hydravelon
{

void PictureFrame::changeEvent(QEvent* event)
{
    // Style, palette, font, enabled, activation, direction: all change how the box looks.
    m_picture = {};
    QGroupBox::changeEvent(event);
}

void PictureFrame::paintEvent(QPaintEvent* event)
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const qreal ratio = devicePixelRatioF();
    if (m_picture.isNull() || m_picture.deviceIndependentSize() != QSizeF(size())
        || m_picture.devicePixelRatio() != ratio || m_pictureState != option.state
        || m_pictureTitle != option.text) {
        m_picture = QPixmap(size() * ratio);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter picture(&m_picture);
        // What a painter on the box itself starts with: the style draws the title in the
        // painter's font, which is the box's own and not the application's.
        picture.setFont(font());
        picture.setPen(palette().color(foregroundRole()));
        picture.setBackground(palette().brush(backgroundRole()));
        style()->drawComplexControl(QStyle::CC_GroupBox, &option, &picture, this);
        m_pictureState = option.state;
        m_pictureTitle = option.text;
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, m_picture);
}

} // namespace hydravelon
