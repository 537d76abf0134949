// vort-xls-reader: reads one old binary .xls for the program, in a process of its own.
#include "workbook/XlsIsolated.h"

int main(int argc, char** argv) { return vort::sheet::xlsReaderMain(argc, argv); }
