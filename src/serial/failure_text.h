// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "rs232.h"

#include <QString>

namespace hydravelon
{

// Why COMn is not open, in Czech, with what the user can do about it. Empty for
// LineFailure::Kind::None.
QString FailureText(int port, const LineFailure& failure);

// The tooltip of Label1: which device COMn of the first list opens and, when there is one, why
// the port is not open.
QString StatusToolTip(QStringView combo1, const QString& why);

} // namespace hydravelon
