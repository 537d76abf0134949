#include "ExportPipeline.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
