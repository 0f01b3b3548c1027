// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "plot_picture.h"

#include <QChartView>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSvgGenerator>

namespace hydravelon
{

bool SavePlotPicture(QChartView& plot, const QString& path, const QString& title)
{
    // Any other suffix, or none, gives a PNG copied from the view's pixels as grab() returns them.
    if (QFileInfo(path).suffix().compare(u"svg", Qt::CaseInsensitive) != 0)
        return plot.grab().save(path, "PNG");
    QSvgGenerator picture;
    picture.setFileName(path);
    picture.setSize(plot.size());
    // With the view box in the view's own coordinates, render() draws at the scale shown on the
    // screen.
    picture.setViewBox(plot.rect());
    picture.setTitle(title);
    QPainter painter;
    if (!painter.begin(&picture))
        return false;
    plot.render(&painter);
    // The result is whether the painter finished its work on the generator.
    return painter.end();
}

} // namespace hydravelon
