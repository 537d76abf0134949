#include "TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace vort::test {

QString sourceDir()
{
    return qEnvironmentVariable("VORT_SOURCE_DIR");
}

QString binaryDir()
{
    return qEnvironmentVariable("VORT_BINARY_DIR");
}

} // namespace vort::test

// One QApplication for every test binary, offscreen unless told otherwise.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
