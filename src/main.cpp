#include "form1.h"
#include "qt_rs232.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    hydravelon::QtRS232 line;
    hydravelon::Form1 window(line, &hydravelon::EndProgramAtOnce);
    window.show();
    return QApplication::exec();
}
