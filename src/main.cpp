#include "form1.h"
#include "qt_rs232.h"
#include "termination_signals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    hydravelon::QtRS232 line;
    hydravelon::Form1 window(line, &hydravelon::EndProgramAtOnce);
    const hydravelon::TerminationSignals endOnSignal(&hydravelon::EndInOrder);
    window.show();
    return QApplication::exec();
}
