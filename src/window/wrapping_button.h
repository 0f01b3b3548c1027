// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPushButton>

namespace hydravelon
{

// A push button whose caption, centred, breaks at a blank onto a second line when it is wider
// than the button. QPushButton itself would clip it. Enter presses it while it has the focus, as
// Space does.
class WrappingButton final : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace hydravelon
