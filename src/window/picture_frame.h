// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QGroupBox>
#include <QPixmap>
#include <QStyle>

namespace hydravelon
{

// A group box that draws its frame and title into a picture once and shows that picture from then
// on. A read-out inside it repaints with every reading, and the frames beneath are drawn with it:
// laying out the title and stretching the frame's image anew each time cost more than the
// read-out itself. The picture is drawn again when the box's size, state, title or looks change.
class PictureFrame final : public QGroupBox
{
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    QStyle::State m_pictureState;
    QString m_pictureTitle;
};

} // namespace hydravelon
