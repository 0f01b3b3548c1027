// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QValidator>

class QLineEdit;

namespace hydravelon
{

// What a single-line box of the window keeps of a text pasted, dropped or typed into it: the
// first line only, and no length limit. Qt's boxes would keep the line breaks, invisible in the
// box but carried into the log, and cut any text at 32,767 characters.
class FirstLineOnly final : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& cursor) const override;
};

void MakeSingleLine(QLineEdit& box);

} // namespace hydravelon
