// The file tasks of the workbook benchmark as a program of their own that links the workbook
// model and its files only (Qt Core, no graphics), as a program that only writes or reads
// workbooks does; sheet_bench --peers times it against libxlsxwriter and openpyxl.
//   sheet_files template T.xlsx | write T.xlsx OUT.xlsx | read IN.xlsx | insert IN.xlsx
#include "bench/SheetBenchWork.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <exception>

using namespace vort::sheetbench;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s template|write|read|insert FILE [OUT]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const char* task = argv[1];
    try {
        if (!runFileTask(task, argc, argv)) {
            std::fprintf(stderr, "unknown task %s\n", task);
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
